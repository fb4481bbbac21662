// Decode and full encode (layout, planning with analysis, writing) of single
// strokes.
#include "Signals.h"

#include "Brask/Codec/VQ1/VQ1DecodeBlocks.h"
#include "Brask/Codec/VQ1/VQ1EncodeStroke.h"

#include <benchmark/benchmark.h>

#include <stdexcept>

using namespace Brask::Codec;
using namespace Brask::Codec::VQ1;
using VektoraBench::STone;

namespace {

// Metric 1 or 2 of format 3, as given in the benchmark's argument rows.
const SMetric& MetricOf(int metric)
{
    return GetEncodeMetric(SCodec(3, metric));
}

// range(0) sets the channels and range(1) sets looping; frames and frequency keep STone's defaults
// of 10 s at 220 Hz.
STone Tone(const benchmark::State& state)
{
    STone s;
    s.channels = static_cast<int>(state.range(0));
    s.loop = state.range(1) != 0;
    return s;
}

// Everything decoding needs from an encode: the coded bytes, the aux info, the channel count and
// the loop flag.
struct SCoded {
    CBinStreamMemory coded;
    SAuxStrokeInfo aux;
    int channels = 1;
    bool loop = false;
};

void Encode(const SMetric& m, const CSmpStreamMemory& src, bool loop, SCoded& out)
{
    CSmpInput::SOptions options;
    // The target depth is set to the same 14 here and in the coding below.
    options.SetReqTgtBitDepth(14);
    options.SetNormalizeMode(CSmpInput::kNormPeak);
    CSmpInput input(src, 16384, options);
    SStrokeCoding coding;
    coding.metric = &m;
    coding.tgtBitDepth = 14;
    coding.loop = loop;
    CStrokeCoder coder(coding, input);
    coder.Encode(&out.coded, &out.aux);
    out.channels = src.GetChannelCnt();
    out.loop = loop;
}

void BM_EncodeStroke(benchmark::State& state)
{
    const STone tone = Tone(state);
    const SMetric& m = MetricOf(static_cast<int>(state.range(2)));
    CSmpStreamMemory src;
    VektoraBench::MakeTone(tone, src);
    for (auto _ : state) {
        SCoded out;
        // The full encode is timed, including building the input on each iteration.
        Encode(m, src, tone.loop, out);
        benchmark::DoNotOptimize(out.coded.GetSize());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(src.GetLength()));
}

void BM_DecodeStroke(benchmark::State& state)
{
    const STone tone = Tone(state);
    const SMetric& m = MetricOf(static_cast<int>(state.range(2)));
    CSmpStreamMemory src;
    VektoraBench::MakeTone(tone, src);
    SCoded coded;
    Encode(m, src, tone.loop, coded);
    int64_t samples = 0;
    for (auto _ : state) {
        CSmpStreamMemory out;
        SDecodeIntermediate im;
        im.channelCnt = coded.channels;
        im.sampleStream = &out;
        SSmpAttributes smp;
        smp.channelCnt = coded.channels;
        // Rewound so every iteration reads the coded bytes from the start.
        coded.coded.Seek(0);
        // Decodes the whole coded size into a fresh output stream on each iteration.
        DecodeBlocks(im, m, coded.coded, coded.aux, smp, coded.loop, static_cast<uint32_t>(coded.coded.GetSize()));
        samples = out.GetLength();
        benchmark::DoNotOptimize(out.GetData());
    }
    state.SetItemsProcessed(state.iterations() * samples);
}

} // namespace

// Arguments: channels, looped, metric (1 Freescale, 2 Sharc).
BENCHMARK(BM_DecodeStroke)
    ->ArgNames({"ch", "loop", "metric"})
    ->Args({1, 0, 2})
    ->Args({2, 0, 2})
    ->Args({1, 1, 2})
    ->Args({2, 1, 2})
    ->Args({1, 0, 1})
    ->Args({2, 1, 1})
    ->Unit(benchmark::kMillisecond);
// The same argument rows as the decode, so each encode row pairs with a decode row.
BENCHMARK(BM_EncodeStroke)
    ->ArgNames({"ch", "loop", "metric"})
    ->Args({1, 0, 2})
    ->Args({2, 0, 2})
    ->Args({1, 1, 2})
    ->Args({2, 1, 2})
    ->Args({1, 0, 1})
    ->Args({2, 1, 1})
    ->Unit(benchmark::kMillisecond);

// Supplies main for the benchmarks registered in the program.
BENCHMARK_MAIN();
