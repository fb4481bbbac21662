// Decode and encode of whole instruments with the core's instrument reader and
// writer, one thread: eight strokes (mono and stereo, looped and one-shot, 2
// to 6 s).
#include "Signals.h"

#include "Brask/Codec/Attributes.h"
#include "Brask/Codec/CodecFactory.h"
#include "Brask/Codec/Util/InstrumentIO.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace Brask::Codec;

namespace {

// strokes[i] and samples[i] belong to the same stroke; sampleCnt sums the lengths of the samples
// and scales the items-processed counts.
struct SInstrument {
    CAttributes attributes;
    std::vector<std::unique_ptr<SStrokeAttributes>> strokes;
    std::vector<std::unique_ptr<CSmpStreamMemory>> samples;
    int64_t sampleCnt = 0;
};

// Output like a file: bytes appended to room reserved once (a file writer
// does not regrow a buffer as a memory stream does).
class CReservedOutput : public CBinStream {
public:
    // Reserving once keeps timed writes free of regrowth up to that size; past it the vector still
    // grows.
    explicit CReservedOutput(size_t reserve) { m_bytes.reserve(reserve); }
    int GetSize() const override { return static_cast<int>(m_bytes.size()); }
    // Writes may land at any index, including over earlier bytes; the size grows to the furthest
    // end written, and any gap is filled with zeros.
    void WriteBuffer(const uint8_t* src, int len, int index) override
    {
        const size_t end = static_cast<size_t>(index) + static_cast<size_t>(len);
        if (m_bytes.size() < end)
            m_bytes.resize(end);
        std::copy(src, src + len, m_bytes.begin() + index);
    }
    int ReadBuffer(int index, int len, uint8_t* dst) const override
    {
        // A read outside the bytes or with no length gives 0, and a read across the end is cut
        // short; for example, with 10 bytes, index 8 and length 5, n = 2.
        if (index < 0 || static_cast<size_t>(index) >= m_bytes.size() || len <= 0)
            return 0;
        const int n = std::min(len, static_cast<int>(m_bytes.size()) - index);
        std::copy(m_bytes.begin() + index, m_bytes.begin() + index + n, dst);
        return n;
    }

private:
    std::vector<uint8_t> m_bytes;
};

void MakeInstrument(SInstrument& in)
{
    SMapAttributes& map = in.attributes.AddMap();
    for (int i = 0; i < 8; ++i) {
        const int id = i + 1;
        // Zone keys are 36 + 6·i: 36, 42, … 78.
        map.AddZone(SMapAttributes::SZoneParams(static_cast<unsigned>(36 + 6 * i)));
        map.AddStroke(SMapAttributes::SStrokeParams(id));
        VektoraBench::STone tone;
        // Lengths in seconds for i = 0..7 are 2, 3, 4, 5, 6, 2, 3, 4; channels alternate between
        // mono and stereo; (i / 2) % 2 turns looping on for i = 2, 3, 6 and 7.
        tone.frames = 44100 * (2 + i % 5);
        tone.channels = 1 + i % 2;
        tone.loop = (i / 2) % 2 == 1;
        tone.frequency = 110.0 * (1 + i);
        // Seeded with the stroke id, so each stroke's noise differs yet repeats from run to run.
        tone.seed = static_cast<unsigned>(id);
        std::unique_ptr<SStrokeAttributes> sa(new SStrokeAttributes);
        sa->SetID(id);
        sa->EnableLoop(tone.loop);
        std::unique_ptr<CSmpStreamMemory> s(new CSmpStreamMemory);
        VektoraBench::MakeTone(tone, *s);
        in.sampleCnt += s->GetLength();
        in.strokes.push_back(std::move(sa));
        in.samples.push_back(std::move(s));
    }
}

// An encoder for format 3 (Sharc) with the conversion's options that has
// coded every stroke; what remains is EncodeEnd.
std::unique_ptr<CSmpEncode> EncodeStrokes(const SInstrument& in, CProgress& progress)
{
    std::unique_ptr<CSmpEncode> encoder =
        CreateEncoder(SCodec(3, 2), Util::CEncodeMultiThreaded::S_GetEncodeAttributes(), progress);
    encoder->EncodeBegin(in.attributes);
    for (size_t i = 0; i < in.strokes.size(); ++i)
        encoder->EncodeStroke(*in.strokes[i], *in.samples[i]);
    // EncodeEnd is left to the caller so its cost can be timed alone.
    return encoder;
}

size_t Encode(const SInstrument& in, CBinStream* out)
{
    Util::CStrokeIOVector strokes;
    for (size_t i = 0; i < in.strokes.size(); ++i)
        strokes.push_back(std::make_unique<Util::CStrokeIO>(in.strokes[i].get(), in.samples[i].get(), false));
    Util::EncodeInstrument(SCodec(3, 2), in.attributes, strokes, *out);
    return static_cast<size_t>(out->GetSize());
}

std::vector<uint8_t> Encode(const SInstrument& in)
{
    // Builds the untimed reference bytes in a growable memory stream, then copies them out.
    CBinStreamMemory out;
    Encode(in, &out);
    const uint8_t* p = out.GetBuffer();
    return std::vector<uint8_t>(p, p + out.GetSize());
}

void BM_EncodeInstrument(benchmark::State& state)
{
    SInstrument in;
    MakeInstrument(in);
    for (auto _ : state) {
        // Room for two bytes per sample, made inside the loop so every iteration starts from empty
        // output; this allocation is part of the timing.
        CReservedOutput out(static_cast<size_t>(in.sampleCnt) * 2);
        benchmark::DoNotOptimize(Encode(in, &out));
    }
    state.SetItemsProcessed(state.iterations() * in.sampleCnt);
}

void BM_DecodeInstrument(benchmark::State& state)
{
    SInstrument in;
    MakeInstrument(in);
    const std::vector<uint8_t> bytes = Encode(in);
    int64_t samples = 0;
    // The input is assigned once, outside the loop, and every iteration decodes the same bytes.
    CBinStreamMemory input;
    std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), copy.get());
    input.Assign(std::move(copy), static_cast<unsigned>(bytes.size()));
    for (auto _ : state) {
        Util::SInstrument decoded;
        Util::DecodeInstrument(input, wxString(), decoded);
        // Recounted on each iteration; the last iteration's total scales the items processed.
        samples = 0;
        for (const Util::SStroke& stroke : decoded.strokes)
            samples += stroke.samples->GetLength();
    }
    state.SetItemsProcessed(state.iterations() * samples);
}

} // namespace

BENCHMARK(BM_DecodeInstrument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeInstrument)->Unit(benchmark::kMillisecond);

namespace {

// The assembly alone: stroke sections with their coded data and the rest.
void BM_EncodeInstrumentEnd(benchmark::State& state)
{
    SInstrument in;
    MakeInstrument(in);
    for (auto _ : state) {
        // Coding the strokes and preparing the output are paused, so only EncodeEnd is timed, each
        // time on a freshly coded encoder.
        state.PauseTiming();
        CProgress progress;
        std::unique_ptr<CSmpEncode> encoder = EncodeStrokes(in, progress);
        CReservedOutput out(static_cast<size_t>(in.sampleCnt) * 2);
        state.ResumeTiming();
        encoder->EncodeEnd(&out);
        benchmark::DoNotOptimize(out.GetSize());
    }
    // Items are samples, as in BM_EncodeInstrument, so the two rates compare directly.
    state.SetItemsProcessed(state.iterations() * in.sampleCnt);
}

} // namespace

BENCHMARK(BM_EncodeInstrumentEnd)->Unit(benchmark::kMillisecond);
