/*
 * Helpers for the codec tests. BinPayload strips a QBIN container down to its payload. Convert
 * performs one conversion in memory: it probes the payload, decodes every stroke, records
 * transcode info, and re-encodes as format 3 with metric 2. Instead of throwing, it reports the
 * stage that failed and the exception code in an SConversion.
 */
#include "CodecTestUtil.h"

#include "Brask/Codec/CodecFactory.h"

#include <cstring>
#include <stdexcept>

using namespace Brask::Codec;

namespace VektoraCodecTest {

std::vector<uint8_t> Bytes(const CBinStreamMemory& stream)
{
    const int n = stream.GetSize();
    const uint8_t* p = stream.GetBuffer();
    return std::vector<uint8_t>(p, p + n);
}

std::vector<uint8_t> BinPayload(const std::vector<uint8_t>& file)
{
    // Files shorter than 26 bytes are refused, which matches the IsBin check in the fixture tests.
    if (file.size() < 26 || std::memcmp(file.data(), "QBIN", 4) != 0)
        throw std::runtime_error("not a BIN container");
    // Reads the header version as a little-endian 32-bit value from bytes 4 to 7.
    const uint32_t version = file[4] | (file[5] << 8) | (file[6] << 16) | (uint32_t(file[7]) << 24);
    if (version == 1)
        return std::vector<uint8_t>(file.begin() + 44, file.end());
    // For any version other than 1, the payload starts at 24 and its last 2 bytes are dropped.
    return std::vector<uint8_t>(file.begin() + 24, file.end() - 2);
}

SConversion Convert(const std::vector<uint8_t>& payload, const std::string& fileName, int threads)
{
    SConversion result;
    SDecodedInstrument decoded;
    {
        // The view is scoped so that it ends before decoding starts.
        CByteView input(payload);
        if (ProbeCodec(input).format == Pexa::VektSmp::kFormatNone) {
            result.stage = SConversion::kUnrecognised;
            return result;
        }
    }
    // DecodeAll sets this flag when the failure came from a stroke rather than from the section
    // headers; Describe and EndsAs tell the two cases apart by it.
    bool strokeStage = false;
    try {
        DecodeAll(payload, fileName, decoded, threads, &strokeStage);
    } catch (CSmpDecode::EException e) {
        result.stage = strokeStage ? SConversion::kDecodeStrokeFailed : SConversion::kDecodeBeginFailed;
        result.exception = e;
        return result;
    }
    // The transcode info is added before encoding, as the conversion tests also do before
    // re-encoding.
    decoded.attributes->AddCommon().SetTranscodeInfo(STranscodeInfo(1, 58));
    try {
        result.payload = EncodeAll(decoded, 3, 2, threads);
    } catch (CSmpEncode::EException e) {
        result.stage = SConversion::kEncodeFailed;
        result.exception = e;
    }
    return result;
}

} // namespace VektoraCodecTest
