/*
 * Tests the stroke section: its header sizes per format, where the format-3 writer places the
 * sample data, the fixed payload bytes, the normalisation factors, round trips, the loop and decay
 * flags, finding a stroke by id, legacy root keys and refusal of bad sizes. MakeStroke builds the
 * writer's inputs, StreamWith writes them after a head section, and ReadStroke reads one id back
 * and records where the read left the stream. Offsets in SAuxStrokeInfo go in relative to the data
 * start and come back as absolute word offsets. The fixture's TearDown disposes the CDecodeLegacy
 * state that S_Create makes, so it does not carry into the next test.
 */
#include "SectionTestUtil.h"

#include "Brask/Codec/ParamScale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace Brask::Codec;
using namespace Brask::Codec::VQ1;
using namespace Pexa::VektSmp;
using namespace SectionTest;

namespace {

class StrokeSection : public ::testing::Test {
protected:
    void TearDown() override { CDecodeLegacy::S_Dispose(); }
};

// Stroke sections written without the file's global normalisation.
const SGlobalNormalize kNoGlobal{false, 0};

// The writer's inputs for one stroke; coded holds the sample data, handed to the writer as a
// stream.
struct SStroke {
    SStrokeAttributes attr;
    SSmpAttributes smp;
    SAuxStrokeInfo aux;
    Bytes coded;
};

// The loop and second-start offsets are relative to the data start; the read-back tests see them
// shifted by the data offset.
SStroke MakeStroke(int id)
{
    SStroke s;
    s.attr.SetID(id);
    s.attr.SetType(static_cast<EStrokeType>(5));
    s.attr.SetRootKey(61);
    s.smp.sampleRate = 44100;
    s.smp.channelCnt = 2;
    s.smp.srcBitDepth = 14;
    s.aux.peak = -5000;
    s.aux.secondStartOffset = 2;
    s.aux.loopBeginOffset = 3;
    s.aux.loopEndOffset = 5;
    s.coded = Bytes(24, 0x5A);
    return s;
}

// Appends the stroke section to the stream (which should end aligned).
void WriteStroke(const SCodec& codec, const SStroke& st, CBinStream* out)
{
    auto coded = MakeStream(st.coded);
    CSectionStroke(st.attr, st.smp, st.aux, *coded, kNoGlobal).Write(codec, GetEncodeMetric(codec), out);
}

Bytes StreamWith(const SCodec& codec, const std::vector<SStroke>& strokes)
{
    CBinStreamMemory s;
    CAttributes a;
    CSectionVSMP(a).Write(codec, GetEncodeMetric(codec), &s);
    for (const SStroke& st : strokes)
        WriteStroke(codec, st, &s);
    return StreamBytes(s);
}

struct SRead {
    ESectionResult result;
    SStrokeAttributes attr;
    SSmpAttributes smp;
    SAuxStrokeInfo aux;
    // The stream position after Read, checked against where the sample data begins.
    uint32_t pos;
};

SRead ReadStroke(const SCodec& codec, const Bytes& b, unsigned id)
{
    auto s = MakeStream(b);
    SRead r;
    r.result = CSectionStroke(id, &r.attr, &r.smp, &r.aux).Read(codec, GetEncodeMetric(codec), *s);
    r.pos = s->Tell();
    return r;
}

// Reads a big-endian field of width bytes, the byte order AppendBE writes.
uint32_t BE(const Bytes& b, size_t at, int width)
{
    uint32_t v = 0;
    for (int i = 0; i < width; ++i)
        v = (v << 8) | b[at + static_cast<size_t>(i)];
    return v;
}

} // namespace

TEST_F(StrokeSection, SizesAndHeaders)
{
    // Each data offset is the header size plus the section header: 9 + 87, 9 + 51 and 12 + 96.
    EXPECT_EQ(CSectionStroke::GetStrokeHdrSize(kFormat1), 87u);
    EXPECT_EQ(CSectionStroke::GetStrokeHdrSize(kFormat2), 51u);
    EXPECT_EQ(CSectionStroke::GetStrokeHdrSize(kFormat3), 96u);
    // kFormatNone gets format 3's header size and version 10, where format 2 has version 9.
    EXPECT_EQ(CSectionStroke::GetStrokeHdrSize(kFormatNone), 96u);
    EXPECT_EQ(CSectionStroke::GetStrokeBinOffset(kFormat1), 96u);
    EXPECT_EQ(CSectionStroke::GetStrokeBinOffset(kFormat2), 60u);
    EXPECT_EQ(CSectionStroke::GetStrokeBinOffset(kFormat3), 108u);
    EXPECT_EQ(CSectionStroke::GetHdr(kFormat2).version, 9u);
    EXPECT_EQ(CSectionStroke::GetHdr(kFormatNone).version, 10u);
}

// Format 3, Sharc: a section at byte 4000 with loop begin offset 100 gets
// base 1027, 25 words of padding, data offset 1052 and loop offset 1152.
TEST_F(StrokeSection, SharcPaddingPlacesTheLoopOnTheGranule)
{
    // Head section and a filler section of an unknown kind up to byte 4000.
    Bytes prefix;
    AppendHead(prefix, 3);
    // 16 head bytes and a 12-byte header, so the filler's payload of 4000 - 28 bytes ends at 4000;
    // its kind is unknown and the reader has to skip it.
    AppendHdr(prefix, 3, MakeTag('f', 'i', 'l', 'l'), 1, 4000 - 28);
    prefix.resize(4000, 0xEE);
    auto stream = MakeStream(prefix);
    CBinStreamMemory& s = *stream;
    s.Seek(4000);
    SStroke st = MakeStroke(3);
    st.aux.dataOffset = 0;
    st.aux.secondStartOffset = 40;
    st.aux.loopBeginOffset = 100;
    st.aux.loopEndOffset = 110;
    st.coded.clear();
    // 111 words of data, so the loop end at word 110 is still inside it.
    for (int i = 0; i < 111 * 4; ++i)
        st.coded.push_back(static_cast<uint8_t>(i));
    WriteStroke(kF3, st, &s);
    const Bytes b = StreamBytes(s);

    // 4108 / 4 is word 1027; (1027 + 100) mod 32 is 7, so 25 words (100 bytes) of padding put the
    // loop begin at 1152 = 36 x 32.
    ASSERT_EQ(b.size(), 4000u + 108 + 100 + 444);
    // The size field counts the fixed payload, the padding and the data, but not its own 12-byte
    // header.
    EXPECT_EQ(BE(b, 4000 + 8, 4), 108u + 100 + 444 - 12); // size: everything after the header
    // Offsets 18, 27, 36 and 45 of the payload hold data start, second start, loop begin and loop
    // end, each raised by the data offset 1052.
    EXPECT_EQ(BE(b, 4012 + 18, 4), 1052u);
    EXPECT_EQ(BE(b, 4012 + 27, 4), 1092u);
    EXPECT_EQ(BE(b, 4012 + 36, 4), 1152u);
    EXPECT_EQ(1152u % 32, 0u);
    EXPECT_EQ(BE(b, 4012 + 45, 4), 1162u);
    EXPECT_EQ(Slice(b, 4108, 100), Bytes(100, 0));
    // The data starts at word 1052, byte 4208, unchanged.
    EXPECT_EQ(Slice(b, 1052 * 4, 444), st.coded);

    // Read back: the stream stands at the first block header.
    SRead r = ReadStroke(kF3, b, 3);
    ASSERT_EQ(r.result, kSectionOk);
    // The reader leaves the stream at the first byte of the sample data.
    EXPECT_EQ(r.pos, 1052u * 4);
    EXPECT_EQ(r.aux.dataOffset, 1052);
    EXPECT_EQ(r.aux.secondStartOffset, 1092);
    EXPECT_EQ(r.aux.loopBeginOffset, 1152);
    EXPECT_EQ(r.aux.loopEndOffset, 1162);
}

// The fixed payload of format 3, field by field.
TEST_F(StrokeSection, Format3FixedPayloadBytes)
{
    SStroke st = MakeStroke(0x01020304);
    st.attr.SetLevel(-6.5);
    st.attr.SetLoopDecay(0.25);
    st.attr.EnableLoopDecay(false); // the float is written all the same
    const Bytes b = StreamWith(kF3, {st});
    const SMetric& sharc = GetEncodeMetric(kF3);
    int shift = 0, mantissa = 0;
    CSectionStroke(st.attr, st.smp, st.aux, *MakeStream({}), kNoGlobal)
        .GetNormFactors(sharc, st.attr.GetLevel(), shift, mantissa);
    // Section at 16: base (16 + 108) / 4 = 31; (31 + 3) mod 32 = 2, so 30 words of padding.
    const uint32_t o = 31 + 30;
    // Id, type, root key, rate 44100 as 0xAC44 and two channels; mantissa and shift follow.
    Bytes e = {0x01, 0x02, 0x03, 0x04, 5, 61, 0xAC, 0x44, 2};
    AppendBE(e, static_cast<uint32_t>(mantissa), 3);
    // The peak is written as three bytes of two's complement: -5000 is 0xFFEC78.
    Append(e, {static_cast<uint8_t>(shift), 0xFF, 0xEC, 0x78, 0, 0}); // peak -5000
    AppendBE(e, o, 4);
    Append(e, {0x80, 0, 0, 0, 0});
    AppendBE(e, o + 2, 4);
    Append(e, {0x80, 0, 0, 0, 0});
    AppendBE(e, o + 3, 4);
    // 0x800000 is written in place of a decay when loop decay is off.
    Append(e, {0x80, 0, 0, 0, 0}); // no loop decay
    AppendBE(e, o + 5, 4);
    // The level and the loop decay go in as big-endian IEEE floats at payload bytes 52 and 56.
    Append(e, {0, 0, 0, 0xC0, 0xD0, 0x00, 0x00, 0, 0x3E, 0x80, 0x00, 0x00}); // -6.5f, 0.25f
    AppendZeros(e, 96 - e.size());
    ASSERT_EQ(e.size(), 96u);
    EXPECT_EQ(Slice(b, 28, 96), e);
    // The mantissa is half of Level2DSP of the level.
    EXPECT_EQ(mantissa, Level2DSP(-6.5) / 2);
    EXPECT_EQ(shift, 11);
}

TEST_F(StrokeSection, NormalisationValues)
{
    const SMetric& sharc = GetEncodeMetric(kF3);
    SStroke st = MakeStroke(1);
    auto none = MakeStream({});
    CSectionStroke w(st.attr, st.smp, st.aux, *none, kNoGlobal);
    int shift = 0, mantissa = 0;

    // No global normalisation, 0 dB, 14-bit source, encode shift 0.
    EXPECT_EQ(w.GetNormFactors(sharc, 0.0f, shift, mantissa), 11);
    EXPECT_EQ(mantissa, 524288);
    EXPECT_EQ(shift, 11);
    EXPECT_EQ(CSectionStroke::GetGlobalNormGain_(kNoGlobal, sharc), 1.0);

    const SGlobalNormalize global{true, -4096};
    // A global peak of -4096 gives gain 2, which adds one to the shift and leaves the mantissa.
    EXPECT_EQ(CSectionStroke::GetGlobalNormGain_(global, sharc), 2.0);
    CSectionStroke(st.attr, st.smp, st.aux, *none, global).GetNormFactors(sharc, 0.0f, shift, mantissa);
    EXPECT_EQ(mantissa, 524288);
    EXPECT_EQ(shift, 12);

    // A global peak of 0 (all strokes silent) gives gain 1.
    const SGlobalNormalize silent{true, 0};
    EXPECT_EQ(CSectionStroke::GetGlobalNormGain_(silent, sharc), 1.0);
    CSectionStroke(st.attr, st.smp, st.aux, *none, silent).GetNormFactors(sharc, 0.0f, shift, mantissa);
    EXPECT_EQ(mantissa, 524288);
    EXPECT_EQ(shift, 11);

    // The encoder's shift and the source depth enter the shift.
    st.aux.encodeShift = -2;
    st.smp.srcBitDepth = 16;
    CSectionStroke w2(st.attr, st.smp, st.aux, *none, kNoGlobal);
    // encodeShift -2 and depth 16 give 24 + 1 - 16 + 2, again 11.
    EXPECT_EQ(w2.GetNormFactors(sharc, 0.0f, shift, mantissa), 24 + 1 - 16 + 2);
}

// Shift 10 and mantissa 4194304 read as 20 log10(0.5 x 10^(18/20)) dB.
TEST_F(StrokeSection, LevelFromTheStoredNormalisation)
{
    Bytes b = StreamWith(kF2, {MakeStroke(4)});
    // 9 head bytes and the 9-byte header put the payload at 18; bytes 9 to 11 are the mantissa
    // 0x400000 and byte 12 the shift.
    b[18 + 9] = 0x40;
    b[18 + 10] = 0x00;
    b[18 + 11] = 0x00;
    b[18 + 12] = 10;
    SRead r = ReadStroke(kF2, b, 4);
    ASSERT_EQ(r.result, kSectionOk);
    EXPECT_NEAR(r.attr.GetLevel(), 11.9794, 1e-4);
    EXPECT_EQ(r.aux.normMantissa, 4194304);
    EXPECT_EQ(r.aux.normShift, 10);
}

TEST_F(StrokeSection, DetunedRateKeepsItsLow16Bits)
{
    SStroke st = MakeStroke(1);
    st.attr.SetDetune(1200);
    const Bytes b = StreamWith(kF3, {st});
    // A detune of 1200 raises the written rate to 88200, which does not fit the two bytes at
    // offset 6, so only its low 16 bits are kept.
    EXPECT_EQ(BE(b, 28 + 6, 2), 88200u & 0xFFFF);
}

// Every field a format carries comes back; the level loses the 18 dB factor's
// rounding (10^(18/20) against 8) in each pass.
TEST_F(StrokeSection, RoundTripPerFormat)
{
    for (const SCodec& codec : {kF1, kF2, kF3}) {
        SStroke st = MakeStroke(9);
        st.attr.SetLevel(-3.0);
        st.attr.EnableLoop(true);
        st.attr.SetLoopDecay(0.25);
        st.attr.EnableLoopDecay(true);
        st.aux.auxValue = 1234; // never written
        // Stroke 2 comes first, so the reader must pass over it to find id 9.
        const Bytes b = StreamWith(codec, {MakeStroke(2), st});
        SRead r = ReadStroke(codec, b, 9);
        ASSERT_EQ(r.result, kSectionOk) << codec.format;
        EXPECT_EQ(r.attr.GetID(), 9);
        EXPECT_EQ(r.attr.GetType(), 5);
        EXPECT_EQ(r.attr.GetRootKey(), 61);
        EXPECT_EQ(r.attr.GetDetune(), 0);
        EXPECT_TRUE(r.attr.IsLoop());
        EXPECT_TRUE(r.attr.IsLoopDecayEnabled());
        if (codec.format == kFormat3)
            EXPECT_EQ(r.attr.GetLoopDecay(), 0.25f);
        else
            EXPECT_NEAR(r.attr.GetLoopDecay(), 0.25, 1e-3);
        // The level read back is off by 20 log10 of kLevelGain18dB / 8 against the level written.
        EXPECT_NEAR(r.attr.GetLevel(), -3.0 + 20 * std::log10(CSectionStroke::kLevelGain18dB / 8), 1e-4);
        EXPECT_EQ(r.smp.sampleRate, 44100);
        EXPECT_EQ(r.smp.channelCnt, 2);
        // The source depth, loop end, auxValue and encodeShift are not carried and come back as
        // zero.
        EXPECT_EQ(r.smp.srcBitDepth, 0);
        EXPECT_EQ(r.smp.loopEnd, 0);
        // Formats 1 and 2 return the peak's magnitude, format 3 its sign as well.
        EXPECT_EQ(r.aux.peak, codec.format == kFormat3 ? -5000 : 5000);
        EXPECT_EQ(r.aux.auxValue, 0);
        EXPECT_EQ(r.aux.encodeShift, 0);
        EXPECT_EQ(r.aux.loopBeginOffset - r.aux.dataOffset, 3);
        // The reader stands at the data offset times the metric's alignment, where the 24 0x5A
        // bytes are.
        EXPECT_EQ(r.pos,
                  static_cast<uint32_t>(r.aux.dataOffset) * static_cast<uint32_t>(GetEncodeMetric(codec).alignment));
        EXPECT_EQ(Slice(b, r.pos, 24), Bytes(24, 0x5A));
    }
}

// Without loop, and with the "no decay" field: loop off, decay off and 0.
TEST_F(StrokeSection, LoopAndDecayFlags)
{
    for (const SCodec& codec : {kF1, kF2, kF3}) {
        SStroke st = MakeStroke(1);
        // Loop begin equal to loop end is read back as no loop.
        st.aux.loopBeginOffset = st.aux.loopEndOffset;
        st.attr.EnableLoopDecay(false);
        // A disabled decay reads back as 0 even where the written value is 5.0.
        st.attr.SetLoopDecay(codec.format == kFormat3 ? 0.0 : 5.0);
        const Bytes b = StreamWith(codec, {st});
        SRead r = ReadStroke(codec, b, 1);
        ASSERT_EQ(r.result, kSectionOk);
        EXPECT_FALSE(r.attr.IsLoop());
        EXPECT_FALSE(r.attr.IsLoopDecayEnabled());
        EXPECT_EQ(r.attr.GetLoopDecay(), 0.0f);
    }
    // Format 1 keeps its decay at offset 22 and reads it from there.
    SStroke st = MakeStroke(1);
    st.attr.EnableLoopDecay(true);
    st.attr.SetLoopDecay(1.0);
    Bytes b = StreamWith(kF1, {st});
    // The decay is written as a 24-bit DSP value.
    const uint32_t decay = static_cast<uint32_t>(Decay2DSP(1.0, SMetric::kEnvelopeUpdateRate)) & 0xFFFFFF;
    EXPECT_EQ(BE(b, 18 + 22, 3), decay);
    EXPECT_EQ(BE(b, 18 + 40, 3), decay);
    // Overwriting the copy at 40 with the no-decay value shows format 1 takes its decay from
    // offset 22.
    b[18 + 40] = 0x80; // the copy at 40 is not read in format 1
    b[18 + 41] = 0;
    b[18 + 42] = 0;
    SRead r = ReadStroke(kF1, b, 1);
    EXPECT_TRUE(r.attr.IsLoopDecayEnabled());
    EXPECT_NEAR(r.attr.GetLoopDecay(), 1.0, 1e-3);
    // Format 2 writes 0x800000 at 22 and the decay at 40.
    const Bytes b2 = StreamWith(kF2, {st});
    EXPECT_EQ(BE(b2, 18 + 22, 3), 0x800000u);
    EXPECT_EQ(BE(b2, 18 + 40, 3), decay);
}

TEST_F(StrokeSection, FindingTheStroke)
{
    const Bytes b = StreamWith(kF3, {MakeStroke(1), MakeStroke(2)});
    // No section carries id 7, which gives kSectionNoStroke rather than kSectionMissing.
    EXPECT_EQ(ReadStroke(kF3, b, 7).result, kSectionNoStroke);
    EXPECT_EQ(ReadStroke(kF3, b, 2).result, kSectionOk);

    Bytes head;
    AppendHead(head, 3);
    EXPECT_EQ(ReadStroke(kF3, head, 7).result, kSectionMissing);

    // A matching section of version 9 in a format-3 stream.
    Bytes v9 = b;
    // Byte 23 is the last version byte of the first stroke section; only that section becomes
    // version 9, so stroke 2 is still found.
    v9[16 + 7] = 9;
    EXPECT_EQ(ReadStroke(kF3, v9, 1).result, kSectionBadVersion);
    EXPECT_EQ(ReadStroke(kF3, v9, 2).result, kSectionOk);
}

TEST_F(StrokeSection, LegacyRootKeysReachTheResolver)
{
    for (const SCodec& codec : {kF1, kF2}) {
        CDecodeLegacy* legacy = CDecodeLegacy::S_Create(codec);
        // Two pending entries; reading stroke 2 sets the root key of the second entry only.
        legacy->Add(1, 0, kZoneMode0);
        legacy->Add(2, 0, kZoneMode0);
        SStroke st = MakeStroke(2);
        st.attr.SetRootKey(72);
        const Bytes b = StreamWith(codec, {MakeStroke(1), st});
        ASSERT_EQ(ReadStroke(codec, b, 2).result, kSectionOk);
        EXPECT_EQ(legacy->GetPending(1).zone.GetRootKey(), 72u);
        EXPECT_EQ(legacy->GetPending(0).zone.GetRootKey(), 0u);
    }
    // Format 3 reports nothing.
    CDecodeLegacy* legacy = CDecodeLegacy::S_Create(kF1);
    legacy->Add(1, 0, kZoneMode0);
    // The legacy state is made for format 1 but the read is format 3, and the pending root key
    // stays 0.
    ASSERT_EQ(ReadStroke(kF3, StreamWith(kF3, {MakeStroke(1)}), 1).result, kSectionOk);
    EXPECT_EQ(legacy->GetPending(0).zone.GetRootKey(), 0u);
}

// Sizes and offsets that do not fit: an error, and nothing filled.
TEST_F(StrokeSection, BadSizesAndOffsets)
{
    const Bytes good = StreamWith(kF3, {MakeStroke(1)});
    // Declared size smaller than the fixed payload.
    Bytes small = good;
    small[16 + 8] = 0;
    small[16 + 9] = 0;
    small[16 + 10] = 0;
    // Size 50 is below the 96-byte fixed payload.
    small[16 + 11] = 50;
    SRead r = ReadStroke(kF3, small, 1);
    EXPECT_EQ(r.result, kSectionBadSize);
    // The id stays at -1, not the stored 1.
    EXPECT_EQ(r.attr.GetID(), -1);
    // Cut by the stream end inside the fixed payload.
    EXPECT_EQ(ReadStroke(kF3, Slice(good, 0, 28 + 60), 1).result, kSectionBadSize);
    // A data offset at or past the stream end.
    Bytes far = good;
    // The top byte of the data offset becomes 0x40, far beyond the stream.
    far[28 + 18] = 0x40;
    r = ReadStroke(kF3, far, 1);
    EXPECT_EQ(r.result, kSectionBadSize);
    // The root key and rate keep their defaults (64 and 0), not the stored 61 and 44100.
    EXPECT_EQ(r.attr.GetRootKey(), 64);
    EXPECT_EQ(r.smp.sampleRate, 0);
    Bytes atEnd = good;
    // The stream's length in words: a data offset exactly at the end is refused as well.
    const uint32_t endWord = static_cast<uint32_t>(good.size() / 4);
    atEnd[28 + 18] = static_cast<uint8_t>(endWord >> 24);
    atEnd[28 + 19] = static_cast<uint8_t>(endWord >> 16);
    atEnd[28 + 20] = static_cast<uint8_t>(endWord >> 8);
    atEnd[28 + 21] = static_cast<uint8_t>(endWord);
    EXPECT_EQ(ReadStroke(kF3, atEnd, 1).result, kSectionBadSize);
}
