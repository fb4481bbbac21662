/*
 * Reads and writes one stroke section, whose layout differs between formats 1, 2 and 3. Read walks
 * the stroke sections until the id matches, checks the version and the fixed size, and parses
 * everything into a local SStrokeFields. It then checks that the coded data starts inside the
 * stream, and only after that fills the stroke, sample and auxiliary records and leaves the stream
 * at the coded data. Write turns the stroke's level and the file's global normalisation into a
 * mantissa and shift, and applies the detune to the stored rate. It pads so that the loop's first
 * block lands on a granule boundary, then writes the fixed part, the zero padding and the coded
 * data. Each constructor sets up one direction only.
 */
#include "Brask/Codec/VQ1/VQ1SectionStroke.h"

#include "Brask/Codec/DecodeLegacy.h"
#include "Brask/Codec/ParamScale.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Brask {
namespace Codec {
namespace VQ1 {

using namespace Pexa::VektSmp;

namespace {

constexpr uint32_t kNoDecayField = 0x800000; // 24-bit form of "no loop decay"
constexpr uint32_t kLow24 = 0xFFFFFF;

// Copies the float's bit pattern with memcpy, which is the defined way to reinterpret it in C++.
uint32_t FloatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// What a stroke section holds, read before anything is stored.
struct SStrokeFields {
    uint32_t id = 0;
    uint8_t type = 0;
    int rootKey = 0;
    int sampleRate = 0;
    int channelCnt = 0;
    SAuxStrokeInfo aux;
    // This is the raw 24-bit loop decay field. Format 1 stores it in a different payload slot from
    // formats 2 and 3.
    uint32_t decayField = 0;
    float loopDecaySeconds = 0.0f;
};

} // namespace

// This is the reading constructor. The write pointers alias the same records, so GetNormFactors
// also works here, and the null coded data makes Write do nothing.
CSectionStroke::CSectionStroke(unsigned strokeId, SStrokeAttributes* stroke, SSmpAttributes* samples,
                               SAuxStrokeInfo* aux)
    : m_strokeId(strokeId),
      m_stroke(stroke),
      m_samples(samples),
      m_aux(aux),
      m_wrStroke(stroke),
      m_wrSamples(samples),
      m_wrAux(aux),
      m_codedData(nullptr)
{
}

// This is the writing constructor. The read pointers are null, so Read on this object returns
// kSectionBadFormat.
CSectionStroke::CSectionStroke(const SStrokeAttributes& stroke, const SSmpAttributes& samples,
                               const SAuxStrokeInfo& aux, const CBinStream& codedData, const SGlobalNormalize& global)
    : m_strokeId(0xFFFFFFFFu),
      m_stroke(nullptr),
      m_samples(nullptr),
      m_aux(nullptr),
      m_wrStroke(&stroke),
      m_wrSamples(&samples),
      m_wrAux(&aux),
      m_codedData(&codedData),
      m_global(global)
{
}

const SSectionHeader& CSectionStroke::GetHdr(EFormat format)
{
    switch (format) {
    case kFormat1: return kSecStroke_f1;
    case kFormat2: return kSecStroke_f2;
    default: return kSecStroke_f3;
    }
}

// Format 2 has 51 bytes of common fields. Format 1 adds 36 zero bytes (87), and format 3 adds 45
// bytes of level, decay, five reserved words, aux value, encode shift and padding (96).
unsigned CSectionStroke::GetStrokeHdrSize(EFormat format)
{
    switch (format) {
    case kFormat1: return 87;
    case kFormat2: return 51;
    default: return 96;
    }
}

// Each offset exceeds the fixed payload size by the section header's length: 9 bytes in formats 1
// and 2, and 12 in format 3.
unsigned CSectionStroke::GetStrokeBinOffset(EFormat format)
{
    switch (format) {
    case kFormat1: return 96;
    case kFormat2: return 60;
    default: return 108;
    }
}

double CSectionStroke::GetGlobalNormGain_(const SGlobalNormalize& global, const SMetric&)
{
    if (!global.isGlobalNormalize)
        return 1.0;
    // Only the magnitude counts, so a global peak of -4096 gives the same gain as 4096.
    const double peak = std::fabs(static_cast<double>(global.globalPeak14));
    if (peak == 0.0)
        return 1.0; // all strokes silent: nothing to normalise
    return Get0dB(SMetric::kNomTgtBitDepth) / peak;
}

int CSectionStroke::GetNormFactors(const SMetric& metric, float level, int& shift, int& mantissa) const
{
    const int m = Level2DSP(level);
    int q = 0;
    int e = 0;
    GetDSPNormalize(GetGlobalNormGain_(m_global, metric), q, e);
    // The product of the two DSP values is formed in 64 bits and scaled down by 2^23, so it cannot
    // overflow before the shift. Only the low 32 bits of the result are kept.
    mantissa = static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(int64_t(m) * int64_t(q) >> 23)));
    shift = SMetric::kPlayerBitDepth + e - m_wrSamples->srcBitDepth - m_wrAux->encodeShift;
    return shift;
}

ESectionResult CSectionStroke::Read(const SCodec& codec, const SMetric& metric, const CBinStream& stream)
{
    if (m_stroke == nullptr || m_samples == nullptr || m_aux == nullptr)
        return kSectionBadFormat;
    const EFormat format = codec.format;
    const SSectionHeader& h = GetHdr(format);
    CSectionIterator it(format, stream);

    bool seen = false;
    // Each stroke section is tried in turn. seen separates a stream with no stroke sections at all
    // (kSectionMissing) from one where only this id is absent (kSectionNoStroke).
    for (;;) {
        if (!it.Seek(h.tag))
            return seen ? kSectionNoStroke : kSectionMissing;
        seen = true;
        const uint32_t id = stream.GetU32();
        // The id is peeked, then the stream steps back four bytes so it sits at the payload start,
        // where the full read below reads the id again.
        stream.Seek(stream.Tell() - 4);
        if (id == m_strokeId)
            break;
    }
    // The version is checked only on the matching section, so strokes with other ids and other
    // versions do not end the search.
    if (it.GetVersion() != h.version)
        return kSectionBadVersion;

    // An alignment of 0 or less is treated as 1, so word offsets become byte offsets instead of
    // collapsing to 0.
    const uint32_t a = static_cast<uint32_t>(std::max(metric.alignment, 1));
    SStrokeFields f;
    {
        CScopedSectionReader reader(metric, stream, it.GetSize());
        if (!reader.Has(GetStrokeHdrSize(format)))
            return kSectionBadSize;

        f.id = stream.GetU32();
        f.type = static_cast<uint8_t>(stream.GetU8());
        f.rootKey = static_cast<int>(stream.GetU8());
        f.sampleRate = static_cast<int>(stream.GetU16());
        f.channelCnt = static_cast<int>(stream.GetU8());
        f.aux.normMantissa = static_cast<int32_t>(stream.GetU24());
        f.aux.normShift = static_cast<int32_t>(stream.GetU8());
        // Format 3 stores the peak signed, while formats 1 and 2 store its magnitude, as Write
        // does.
        f.aux.peak = format == kFormat3 ? stream.GetS24() : static_cast<int32_t>(stream.GetU24());
        stream.GetU16();
        f.aux.dataOffset = static_cast<int32_t>(stream.GetU32());
        // Payload byte 22 holds the loop decay in format 1. Formats 2 and 3 hold it at byte 40 and
        // write the no-decay value at byte 22.
        const uint32_t decayAt22 = stream.GetU24();
        stream.GetU16();
        f.aux.secondStartOffset = static_cast<int32_t>(stream.GetU32());
        stream.GetU24();
        stream.GetU16();
        f.aux.loopBeginOffset = static_cast<int32_t>(stream.GetU32());
        const uint32_t decayAt40 = stream.GetU24();
        stream.GetU16();
        f.aux.loopEndOffset = static_cast<int32_t>(stream.GetU32());
        stream.GetU16();
        f.decayField = format == kFormat1 ? decayAt22 : decayAt40;
        if (format == kFormat3) {
            stream.GetU8();
            stream.GetFloat(); // the level in dB: the normalisation is what counts
            stream.GetU8();
            f.loopDecaySeconds = stream.GetFloat();
            for (int i = 0; i < 5; ++i) // offsets 61 to 80
                stream.GetU32();
            f.aux.auxValue = stream.GetS32();
            f.aux.encodeShift = static_cast<int8_t>(stream.GetU8());
        }
        // The reader skips no padding here: the stream moves to the coded data.
    }

    // The first block must start inside the stream, or the decoder would read
    // made-up bytes.
    const uint64_t dataPos = uint64_t(static_cast<uint32_t>(f.aux.dataOffset)) * a;
    // For example, a data offset of 100 words with alignment 4 gives byte 400, so a stream of 400
    // bytes or fewer fails.
    if (dataPos >= uint64_t(std::max(stream.GetSize(), 0)))
        return kSectionBadSize;

    SStrokeAttributes& s = *m_stroke;
    s.SetID(static_cast<int>(f.id));
    s.SetType(static_cast<EStrokeType>(f.type));
    s.SetRootKey(f.rootKey);
    // Only formats 1 and 2 report the root key, and only when a legacy resolver exists.
    if (format == kFormat1 || format == kFormat2) {
        if (CDecodeLegacy* legacy = CDecodeLegacy::S_Get())
            legacy->SetRootKey(f.id, f.rootKey);
    }
    // The stored rate already includes any detune Write applied, so the detune is reset to 0
    // rather than recovered.
    s.SetDetune(0);
    // Equal loop begin and end offsets mean the stroke has no loop.
    s.EnableLoop(f.aux.loopBeginOffset != f.aux.loopEndOffset);
    s.EnableLoopDecay(f.decayField != kNoDecayField);
    if (format == kFormat3)
        s.SetLoopDecay(f.loopDecaySeconds);
    else
        s.SetLoopDecay(DSP2Decay(static_cast<int>(f.decayField), SMetric::kEnvelopeUpdateRate));
    // The stored mantissa and shift are turned back into a linear gain; the 18 dB that the stored
    // value leaves out is added back before the level is converted to dB.
    const double gain =
        GetDoubleNormalize(f.aux.normMantissa, SMetric::kNomTgtBitDepth - SMetric::kPlayerBitDepth + f.aux.normShift);
    s.SetLevel(20.0 * std::log10(gain * kLevelGain18dB));

    SSmpAttributes& smp = *m_samples;
    smp.sampleRate = f.sampleRate;
    smp.channelCnt = f.channelCnt;
    // The segment positions are not kept in samples here; they survive only as word offsets in the
    // auxiliary record.
    smp.srcBitDepth = 0;
    smp.secondStart = 0;
    smp.loopBegin = 0;
    smp.loopEnd = 0;
    smp.srcPeak = 0;

    *m_aux = f.aux;
    // The stream is left at the first block header of the coded data, ready for the decoder.
    stream.Seek(static_cast<uint32_t>(dataPos));
    return kSectionOk;
}

void CSectionStroke::Write(const SCodec& codec, const SMetric& metric, CBinStream* stream) const
{
    if (m_codedData == nullptr)
        return;
    const EFormat format = codec.format;
    const SStrokeAttributes& s = *m_wrStroke;
    const SSmpAttributes& smp = *m_wrSamples;
    const SAuxStrokeInfo& aux = *m_wrAux;
    const uint32_t a = static_cast<uint32_t>(std::max(metric.alignment, 1));
    const int64_t g = metric.segmentWords;

    int shift = 0;
    int mantissa = 0;
    GetNormFactors(metric, s.GetLevel(), shift, mantissa);

    // Detuning changes the stored rate; the value keeps its low 16 bits.
    const double detuned = std::trunc(smp.sampleRate * std::pow(2.0, s.GetDetune() / 1200.0));
    // A non-finite result is written as 0, and the clamp keeps the conversion from double to
    // integer in range.
    const int64_t rate = std::isfinite(detuned) ? static_cast<int64_t>(std::clamp(detuned, -1e15, 1e15)) : 0;

    // When decay is off, 0xFF800000 masked to 24 bits is 0x800000, which is the no-decay value
    // Read tests for.
    const uint32_t decay = s.IsLoopDecayEnabled()
        ? static_cast<uint32_t>(Decay2DSP(s.GetLoopDecay(), SMetric::kEnvelopeUpdateRate))
        : 0xFF800000u;

    // Word offset at which the coded data would start without padding, and the
    // zero words that put the loop's first block on a multiple of the granule.
    const int64_t base = (int64_t(stream->Tell()) + GetStrokeBinOffset(format)) / a;
    int64_t pad = 0;
    if (g > 0) {
        // For example, base 30, loop begin 45 and a granule of 16 give 75 mod 16 = 11, so pad = 5
        // and the loop's first block lands at word 80. The second modulo keeps r in 0..g-1 when
        // the sum is negative.
        const int64_t r = ((base + aux.loopBeginOffset) % g + g) % g;
        pad = r != 0 ? g - r : 0;
    }
    // The auxiliary offsets are relative to the coded data. Adding base and pad makes them word
    // offsets from the start of the stream.
    const auto wordOffset = [&](int32_t relative) { return static_cast<uint32_t>(relative + base + pad); };

    CScopedSectionWriter writer(codec, metric, GetHdr(format), stream);
    stream->PutU32(static_cast<uint32_t>(s.GetID()));
    stream->PutU8(static_cast<uint8_t>(s.GetType()));
    stream->PutU8(static_cast<uint8_t>(s.GetRootKey()));
    stream->PutU16(static_cast<uint32_t>(rate));
    stream->PutU8(static_cast<uint8_t>(smp.channelCnt));
    stream->PutU24(static_cast<uint32_t>(mantissa) & kLow24);
    stream->PutU8(static_cast<uint8_t>(shift));
    // A peak of -5 is written as 0xFFFFFB in format 3 and as 5 in formats 1 and 2.
    if (format == kFormat3)
        stream->PutU24(static_cast<uint32_t>(aux.peak) & kLow24);
    else
        stream->PutU24(static_cast<uint32_t>(std::llabs(int64_t(aux.peak))) & kLow24);
    stream->PutU16(0);
    stream->PutU32(wordOffset(aux.dataOffset));
    // The loop decay goes in the byte 22 slot only in format 1; the byte 40 slot below carries it
    // in every format.
    stream->PutU24(format == kFormat1 ? (decay & kLow24) : kNoDecayField);
    stream->PutU16(0);
    stream->PutU32(wordOffset(aux.secondStartOffset));
    stream->PutU24(kNoDecayField);
    stream->PutU16(0);
    stream->PutU32(wordOffset(aux.loopBeginOffset));
    stream->PutU24(decay & kLow24);
    stream->PutU16(0);
    stream->PutU32(wordOffset(aux.loopEndOffset));
    stream->PutU16(0);
    if (format == kFormat1) {
        PutZeros(stream, 36);
    } else if (format == kFormat3) {
        // The level and the loop decay as IEEE-754 singles, by their bits.
        stream->PutU8(0);
        stream->PutU32(FloatBits(s.GetLevel()));
        stream->PutU8(0);
        stream->PutU32(FloatBits(s.GetLoopDecay()));
        PutZeros(stream, 4 + 12 + 4);
        stream->PutU32(0); // aux value
        stream->PutU8(0);  // encode shift
        PutZeros(stream, 10);
    }

    // The padding sits between the fixed part and the coded data, as pad words of a bytes each.
    PutZeros(stream, static_cast<unsigned>(pad * a));
    stream->PutStream(*m_codedData);
}

} // namespace VQ1
} // namespace Codec
} // namespace Brask
