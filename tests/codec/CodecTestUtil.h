// Helpers of the codec tests: a read-only byte view (one per thread over shared
// bytes), the payload of a BIN container, and a whole conversion in memory
// through the codec factories, as the conversion pipeline drives them.
#pragma once

#include "Brask/Codec/Attributes.h"
#include "Brask/Codec/BinStream.h"
#include "Brask/Codec/SmpStream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace VektoraCodecTest {

// Read-only stream over bytes it does not own.
class CByteView : public Brask::Codec::CBinStream {
public:
    CByteView(const uint8_t* data, int size) : m_data(data), m_size(size) {}
    explicit CByteView(const std::vector<uint8_t>& bytes) : CByteView(bytes.data(), static_cast<int>(bytes.size())) {}
    int GetSize() const override { return m_size; }
    void WriteBuffer(const uint8_t*, int, int) override {}
    int ReadBuffer(int index, int len, uint8_t* dst) const override;

private:
    const uint8_t* m_data;
    int m_size;
};

std::vector<uint8_t> Bytes(const Brask::Codec::CBinStreamMemory& stream);

// The payload of a BIN container file's bytes (header version 0 or 1).
std::vector<uint8_t> BinPayload(const std::vector<uint8_t>& file);

struct SDecodedStroke {
    std::unique_ptr<Brask::Codec::SStrokeAttributes> attributes{new Brask::Codec::SStrokeAttributes};
    std::unique_ptr<Brask::Codec::CSmpStreamMemory> samples{new Brask::Codec::CSmpStreamMemory};
};

struct SDecodedInstrument {
    std::unique_ptr<Brask::Codec::CAttributes> attributes{new Brask::Codec::CAttributes};
    std::vector<SDecodedStroke> strokes;   // in the map's stroke list order
};

// Decodes a section stream; throws the decoder's exception. With threads > 1
// the strokes are decoded concurrently, each thread through its own view.
// *strokeStage tells whether a throw came from a stroke (after DecodeBegin).
void DecodeAll(const std::vector<uint8_t>& payload, const std::string& fileName, SDecodedInstrument& out,
               int threads = 1, bool* strokeStage = nullptr);

// Encodes a decoded instrument for a target identity with the conversion's
// options (target depth 14, normalise mode 2); throws the encoder's exception.
std::vector<uint8_t> EncodeAll(const SDecodedInstrument& in, int format, int metric, int threads = 1,
                               int normalizeMode = 2);

// Outcome of a conversion of a format 1, 2 or 3 payload to format 3, Sharc.
struct SConversion {
    enum EStage { kOk, kUnrecognised, kDecodeBeginFailed, kDecodeStrokeFailed, kEncodeFailed } stage = kOk;
    int exception = -1;
    std::vector<uint8_t> payload;
};
SConversion Convert(const std::vector<uint8_t>& payload, const std::string& fileName, int threads = 1);

} // namespace VektoraCodecTest
