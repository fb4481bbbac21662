// Helpers of the codec tests: the payload of a BIN container, and a whole
// conversion in memory through the codec factories, as the conversion
// pipeline drives them (on the instrument helpers of tests/common).
#pragma once

#include "Brask/Codec/Attributes.h"
#include "Brask/Codec/BinStream.h"
#include "Brask/Codec/SmpStream.h"
#include "common/InstrumentFactory.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace VektoraCodecTest {

using VektoraTest::CByteView;
using SDecodedStroke = VektoraTest::SStrokeData;
using SDecodedInstrument = VektoraTest::SInstrumentData;

std::vector<uint8_t> Bytes(const Brask::Codec::CBinStreamMemory& stream);

// The payload of a BIN container file's bytes (header version 0 or 1).
std::vector<uint8_t> BinPayload(const std::vector<uint8_t>& file);

// Decodes a section stream (DecodeInstrument); throws the decoder's exception.
inline void DecodeAll(const std::vector<uint8_t>& payload, const std::string& fileName, SDecodedInstrument& out,
                      int threads = 1, bool* strokeStage = nullptr)
{
    VektoraTest::DecodeInstrument(payload, fileName, out, threads, strokeStage);
}

// Encodes a decoded instrument for a target identity (EncodeInstrument);
// throws the encoder's exception.
inline std::vector<uint8_t> EncodeAll(const SDecodedInstrument& in, int format, int metric, int threads = 1,
                                      int normalizeMode = 2)
{
    return VektoraTest::EncodeInstrument(in, Brask::Codec::SCodec(format, metric), threads, normalizeMode);
}

// Outcome of a conversion of a format 1, 2 or 3 payload to format 3, Sharc.
struct SConversion {
    enum EStage {
        kOk,
        kUnrecognised,
        kDecodeBeginFailed,
        kDecodeStrokeFailed,
        kEncodeFailed
    } stage = kOk;
    int exception = -1;
    std::vector<uint8_t> payload;
};
SConversion Convert(const std::vector<uint8_t>& payload, const std::string& fileName, int threads = 1);

} // namespace VektoraCodecTest
