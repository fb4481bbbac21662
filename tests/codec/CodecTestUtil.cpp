#include "CodecTestUtil.h"

#include "Brask/Codec/CodecFactory.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <stdexcept>
#include <mutex>
#include <thread>

using namespace Brask::Codec;

namespace VektoraCodecTest {

int CByteView::ReadBuffer(int index, int len, uint8_t* dst) const
{
    if (index < 0 || index >= m_size || len <= 0)
        return 0;
    const int n = std::min(len, m_size - index);
    std::memcpy(dst, m_data + index, static_cast<size_t>(n));
    return n;
}

std::vector<uint8_t> Bytes(const CBinStreamMemory& stream)
{
    const int n = stream.GetSize();
    const uint8_t* p = stream.GetBuffer();
    return std::vector<uint8_t>(p, p + n);
}

std::vector<uint8_t> BinPayload(const std::vector<uint8_t>& file)
{
    if (file.size() < 26 || std::memcmp(file.data(), "QBIN", 4) != 0)
        throw std::runtime_error("not a BIN container");
    const uint32_t version = file[4] | (file[5] << 8) | (file[6] << 16) | (uint32_t(file[7]) << 24);
    if (version == 1)
        return std::vector<uint8_t>(file.begin() + 44, file.end());
    return std::vector<uint8_t>(file.begin() + 24, file.end() - 2);
}

namespace {

// Runs job(i) for i in [0, count) on up to threads threads; rethrows the
// first exception value of type E.
template <class E, class F>
void RunJobs(size_t count, int threads, F job)
{
    if (threads <= 1) {
        for (size_t i = 0; i < count; ++i)
            job(i);
        return;
    }
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    E error{};
    std::mutex lock;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (size_t i; (i = next++) < count;) {
                try {
                    job(i);
                } catch (E e) {
                    std::lock_guard<std::mutex> guard(lock);
                    if (!failed) {
                        failed = true;
                        error = e;
                    }
                }
            }
        });
    for (auto& t : pool)
        t.join();
    if (failed)
        throw error;
}

} // namespace

void DecodeAll(const std::vector<uint8_t>& payload, const std::string& fileName, SDecodedInstrument& out,
               int threads, bool* strokeStage)
{
    if (strokeStage)
        *strokeStage = false;
    CByteView input(payload);
    const SCodec codec = ProbeCodec(input);
    SDecodeAttributes options;
    options.fileName = wxString::FromUTF8(fileName.c_str());
    std::unique_ptr<CSmpDecode> decoder = CreateDecoder(codec, options);
    decoder->DecodeBegin(input, out.attributes.get());
    const auto& list = out.attributes->GetMap().GetStrokeList();
    out.strokes.clear();
    out.strokes.resize(list.size());
    if (strokeStage)
        *strokeStage = true;
    RunJobs<CSmpDecode::EException>(list.size(), threads, [&](size_t i) {
        CByteView view(payload);
        decoder->DecodeStroke(static_cast<unsigned>(list[i].GetId()), view, out.strokes[i].attributes.get(),
                              out.strokes[i].samples.get());
    });
    decoder->DecodeEnd(input, out.attributes.get());
}

std::vector<uint8_t> EncodeAll(const SDecodedInstrument& in, int format, int metric, int threads, int normalizeMode)
{
    CProgress progress;
    SEncodeAttributes options;
    options.targetBitDepth = 14;
    options.normalizeMode = normalizeMode;
    std::unique_ptr<CSmpEncode> encoder = CreateEncoder(SCodec(format, metric), options, progress);
    encoder->EncodeBegin(*in.attributes);
    RunJobs<CSmpEncode::EException>(in.strokes.size(), threads, [&](size_t i) {
        encoder->EncodeStroke(*in.strokes[i].attributes, *in.strokes[i].samples);
    });
    CBinStreamMemory out;
    encoder->EncodeEnd(&out);
    return Bytes(out);
}

SConversion Convert(const std::vector<uint8_t>& payload, const std::string& fileName, int threads)
{
    SConversion result;
    SDecodedInstrument decoded;
    {
        CByteView input(payload);
        if (ProbeCodec(input).format == Pexa::VektSmp::kFormatNone) {
            result.stage = SConversion::kUnrecognised;
            return result;
        }
    }
    bool strokeStage = false;
    try {
        DecodeAll(payload, fileName, decoded, threads, &strokeStage);
    } catch (CSmpDecode::EException e) {
        result.stage = strokeStage ? SConversion::kDecodeStrokeFailed : SConversion::kDecodeBeginFailed;
        result.exception = e;
        return result;
    }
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
