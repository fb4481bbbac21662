// Decode and encode of whole instruments through the codec factories, one
// thread: eight strokes (mono and stereo, looped and one-shot, 2 to 6 s).
#include "Signals.h"

#include "Brask/Codec/Attributes.h"
#include "Brask/Codec/CodecFactory.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace Brask::Codec;

namespace {

struct SInstrument {
    CAttributes attributes;
    std::vector<std::unique_ptr<SStrokeAttributes>> strokes;
    std::vector<std::unique_ptr<CSmpStreamMemory>> samples;
    int64_t sampleCnt = 0;
};

void MakeInstrument(SInstrument& in)
{
    SMapAttributes& map = in.attributes.AddMap();
    for (int i = 0; i < 8; ++i) {
        const int id = i + 1;
        map.AddZone(SMapAttributes::SZoneParams(static_cast<unsigned>(36 + 6 * i)));
        map.AddStroke(SMapAttributes::SStrokeParams(id));
        VektoraBench::SToneSpec spec;
        spec.frames = 44100 * (2 + i % 5);
        spec.channels = 1 + i % 2;
        spec.loop = (i / 2) % 2 == 1;
        spec.frequency = 110.0 * (1 + i);
        spec.seed = static_cast<unsigned>(id);
        std::unique_ptr<SStrokeAttributes> sa(new SStrokeAttributes);
        sa->SetID(id);
        sa->EnableLoop(spec.loop);
        std::unique_ptr<CSmpStreamMemory> s(new CSmpStreamMemory);
        VektoraBench::MakeTone(spec, *s);
        in.sampleCnt += s->GetLength();
        in.strokes.push_back(std::move(sa));
        in.samples.push_back(std::move(s));
    }
}

std::vector<uint8_t> Encode(const SInstrument& in)
{
    CProgress progress;
    SEncodeAttributes options;
    options.targetBitDepth = 14;
    options.normalizeMode = 2;
    std::unique_ptr<CSmpEncode> encoder = CreateEncoder(SCodec(3, 2), options, progress);
    encoder->EncodeBegin(in.attributes);
    for (size_t i = 0; i < in.strokes.size(); ++i)
        encoder->EncodeStroke(*in.strokes[i], *in.samples[i]);
    CBinStreamMemory out;
    encoder->EncodeEnd(&out);
    const uint8_t* p = out.GetBuffer();
    return std::vector<uint8_t>(p, p + out.GetSize());
}

void BM_EncodeInstrument(benchmark::State& state)
{
    SInstrument in;
    MakeInstrument(in);
    for (auto _ : state)
        benchmark::DoNotOptimize(Encode(in).size());
    state.SetItemsProcessed(state.iterations() * in.sampleCnt);
}

void BM_DecodeInstrument(benchmark::State& state)
{
    SInstrument in;
    MakeInstrument(in);
    const std::vector<uint8_t> bytes = Encode(in);
    int64_t samples = 0;
    for (auto _ : state) {
        CBinStreamMemory input;
        std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size()]);
        std::copy(bytes.begin(), bytes.end(), copy.get());
        input.Assign(std::move(copy), static_cast<unsigned>(bytes.size()));
        CAttributes attributes;
        std::unique_ptr<CSmpDecode> decoder = CreateDecoder(ProbeCodec(input), SDecodeAttributes());
        decoder->DecodeBegin(input, &attributes);
        samples = 0;
        for (const auto& stroke : attributes.GetMap().GetStrokeList()) {
            SStrokeAttributes sa;
            CSmpStreamMemory out;
            decoder->DecodeStroke(static_cast<unsigned>(stroke.GetId()), input, &sa, &out);
            samples += out.GetLength();
        }
        decoder->DecodeEnd(input, &attributes);
    }
    state.SetItemsProcessed(state.iterations() * samples);
}

} // namespace

BENCHMARK(BM_DecodeInstrument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeInstrument)->Unit(benchmark::kMillisecond);
