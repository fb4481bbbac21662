/*
 * Checks the SoundFont 2 reader and the conversion of its instruments into strokes, using banks
 * assembled byte by byte in memory. CBankBuilder collects sample points, sample headers and
 * instruments, and Build lays them out as nested RIFF chunks. TwoInstruments fills one builder
 * with a piano and a drum kit that cover stereo pairs, loops, one-shots, silence and a missing
 * sample. Each test builds fresh bytes and parses them with ParseBank. It then runs
 * MakeInstrument, or the project's writer and reader, or damages chosen bytes to see parsing fail
 * with a message or drop records.
 */
#include "sf2/Sf2File.h"
#include "sf2/Sf2Instruments.h"

#include "cli/CodecAccess.h"
#include "Brask/Transcode/StrokeCompare.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <wx/filename.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace Sf2;

namespace {

// Builds small SoundFont 2 banks in memory: sample data, sample headers and
// instruments whose zones are lists of generators (operator, amount).
class CBankBuilder {
public:
    struct SGen {
        uint16_t op;
        uint16_t amount;
    };
    using Zone = std::vector<SGen>;

    // Packs the low key into the low byte and the high key into the high byte. For example,
    // Range(65, 127) = 65 | 127 << 8 = 0x7F41.
    static uint16_t Range(int low, int high) { return static_cast<uint16_t>(low | (high << 8)); }

    // Appends the points and a header for them; loop points relative to the
    // first point. Returns the sample's index.
    uint16_t AddSample(const std::string& name, const std::vector<int16_t>& points, uint32_t loopStart,
                       uint32_t loopEnd, uint8_t pitch, uint16_t type = SSampleHeader::kMono, uint16_t link = 0)
    {
        // Headers hold absolute positions in the shared point list, so the relative loop points
        // are shifted by this start. In TwoInstruments the second sample starts at 646 (600 points
        // plus 46 zeros), and its loop 100..500 becomes 746..1146.
        const uint32_t start = static_cast<uint32_t>(m_points.size());
        m_points.insert(m_points.end(), points.begin(), points.end());
        // Every later sample's start and the positions checked in the tests include these 46
        // points after each sample.
        m_points.insert(m_points.end(), 46, 0); // the customary gap of silence
        Header h{
            name, start, start + static_cast<uint32_t>(points.size()), start + loopStart, start + loopEnd, 44100, pitch,
            link, type};
        m_headers.push_back(h);
        return static_cast<uint16_t>(m_headers.size() - 1);
    }

    void AddInstrument(const std::string& name, const std::vector<Zone>& zones)
    {
        m_instruments.push_back({name, zones});
    }

    // Points go out as 16-bit little-endian values. Each inst record is a 20-byte name plus the
    // index of its first zone, and each ibag record is the index of its first generator plus a
    // zero modulator index. A record's range therefore ends where the next record's begins, which
    // is why each table gets a closing record after the loop.
    std::vector<uint8_t> Build() const
    {
        std::vector<uint8_t> smpl;
        for (const int16_t p : m_points)
            PutU16(smpl, static_cast<uint16_t>(p));

        std::vector<uint8_t> inst, ibag, igen, shdr;
        // Both counters run across all instruments, so the indices written are global positions in
        // the ibag and igen tables.
        uint16_t bag = 0, gen = 0;
        for (const Instrument& in : m_instruments) {
            PutName(inst, in.name);
            PutU16(inst, bag);
            for (const Zone& zone : in.zones) {
                PutU16(ibag, gen);
                PutU16(ibag, 0);
                for (const SGen& g : zone) {
                    PutU16(igen, g.op);
                    PutU16(igen, g.amount);
                    ++gen;
                }
                ++bag;
            }
        }
        // The closing instrument record carries the total zone count: 4 piano zones plus 3 drum
        // zones gives 7 in TwoInstruments.
        PutName(inst, "EOI");
        PutU16(inst, bag);
        PutU16(ibag, gen);
        PutU16(ibag, 0);
        PutU32(igen, 0);
        // Each record is 46 bytes: a 20-byte name, five 32-bit values, the pitch, a zero byte, the
        // link and the type.
        for (const Header& h : m_headers) {
            PutName(shdr, h.name);
            for (const uint32_t v : {h.start, h.end, h.loopStart, h.loopEnd, h.rate})
                PutU32(shdr, v);
            shdr.push_back(h.pitch);
            shdr.push_back(0);
            PutU16(shdr, h.link);
            PutU16(shdr, h.type);
        }
        PutName(shdr, "EOS");
        // The closing header is a 20-byte name plus 26 zeros, so the table stays a whole number of
        // 46-byte records. The damage tests rely on a record starting at shdr + 8 + n * 46.
        shdr.insert(shdr.end(), 26, 0);

        std::vector<uint8_t> pdta = {'p', 'd', 't', 'a'};
        for (const auto& [id, data] : {std::pair<const char*, const std::vector<uint8_t>*>{"inst", &inst},
                                       {"ibag", &ibag},
                                       {"igen", &igen},
                                       {"shdr", &shdr}})
            PutChunk(pdta, id, *data);
        std::vector<uint8_t> sdta = {'s', 'd', 't', 'a'};
        PutChunk(sdta, "smpl", smpl);
        std::vector<uint8_t> info = {'I', 'N', 'F', 'O'};
        PutChunk(info, "ifil", {2, 0, 1, 0});

        // The RIFF body holds the form type followed by the INFO, sdta and pdta lists, in that
        // order.
        std::vector<uint8_t> body = {'s', 'f', 'b', 'k'};
        PutChunk(body, "LIST", info);
        PutChunk(body, "LIST", sdta);
        PutChunk(body, "LIST", pdta);
        std::vector<uint8_t> file;
        PutChunk(file, "RIFF", body);
        return file;
    }

private:
    struct Header {
        std::string name;
        uint32_t start, end, loopStart, loopEnd, rate;
        uint8_t pitch;
        uint16_t link, type;
    };
    struct Instrument {
        std::string name;
        std::vector<Zone> zones;
    };

    // Low byte first; PutU32 builds on it, so every number in the bank is little-endian.
    static void PutU16(std::vector<uint8_t>& out, uint16_t v)
    {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    }
    static void PutU32(std::vector<uint8_t>& out, uint32_t v)
    {
        PutU16(out, static_cast<uint16_t>(v));
        PutU16(out, static_cast<uint16_t>(v >> 16));
    }
    static void PutName(std::vector<uint8_t>& out, const std::string& name)
    {
        // Names are held in a zero-filled 20-byte field. A shorter name is padded with zeros, and
        // a longer one is cut at 20 bytes with no terminating zero.
        char field[20] = {};
        std::memcpy(field, name.data(), std::min<size_t>(name.size(), 20));
        out.insert(out.end(), field, field + 20);
    }
    static void PutChunk(std::vector<uint8_t>& out, const char* id, const std::vector<uint8_t>& data)
    {
        out.insert(out.end(), id, id + 4);
        PutU32(out, static_cast<uint32_t>(data.size()));
        out.insert(out.end(), data.begin(), data.end());
        // An odd-sized chunk gets a pad byte that its size field does not count, so the next chunk
        // starts on an even offset.
        if (data.size() & 1)
            out.push_back(0);
    }

    std::vector<int16_t> m_points;
    std::vector<Header> m_headers;
    std::vector<Instrument> m_instruments;
};

// Generator operators used by the zones below; kKeyRange takes a Range value and kSampleId takes a
// sample index.
constexpr uint16_t kKeyRange = 43, kSampleId = 53, kSampleModes = 54, kRootKey = 58;

// A 14-bit sine-like ramp pattern: values the writer keeps exactly.
std::vector<int16_t> Tone(size_t count, int amplitude, int period)
{
    // Forms a triangle from -amplitude at phase 0 to +amplitude at half the period. With period 50
    // and amplitude 6000, phase 1 gives 6000 * (4 - 50) / 50 = -5520. A negative amplitude flips
    // the wave.
    std::vector<int16_t> points(count);
    for (size_t i = 0; i < count; ++i) {
        const int phase = static_cast<int>(i % static_cast<size_t>(period));
        const int tri = phase < period / 2 ? phase : period - phase;
        points[i] = static_cast<int16_t>(amplitude * (4 * tri - period) / period);
    }
    return points;
}

// Piano: a global zone that loops, a stereo pair with a broken link (0) and
// a mono zone with an overriding root key. Drum: a one-shot, a silent sample
// (left out) and a zone whose sample does not exist (dropped).
CBankBuilder TwoInstruments()
{
    // The samples start at points 0, 646, 1292, 1638 and 1884, and each is followed by its 46
    // zeros.
    CBankBuilder b;
    const uint16_t left = b.AddSample("Pno(L)", Tone(600, 6000, 50), 100, 500, 60, SSampleHeader::kLeft);
    const uint16_t right = b.AddSample("Pno(R)", Tone(600, -5000, 50), 100, 500, 60, SSampleHeader::kRight);
    const uint16_t mono = b.AddSample("Pno hi", Tone(300, 7000, 20), 40, 280, 72);
    const uint16_t kick = b.AddSample("Kick", Tone(200, 8000, 100), 0, 0, 36);
    const uint16_t silent = b.AddSample("Silence", std::vector<int16_t>(100, 0), 0, 0, 60);
    b.AddInstrument("Piano_One",
                    {{{kSampleModes, 1}},
                     {{kKeyRange, CBankBuilder::Range(0, 64)}, {kSampleId, left}},
                     {{kKeyRange, CBankBuilder::Range(0, 64)}, {kSampleId, right}},
                     {{kKeyRange, CBankBuilder::Range(65, 127)}, {kRootKey, 70}, {kSampleId, mono}}});
    // Only five headers exist, so index 99 names no sample.
    b.AddInstrument("Drums", {{{kSampleId, kick}}, {{kSampleId, silent}}, {{kSampleId, 99}}});
    return b;
}

} // namespace

TEST(Sf2Bank, ReadsSamplesInstrumentsAndZones)
{
    const std::vector<uint8_t> bytes = TwoInstruments().Build();
    SBank bank;
    std::string error;
    ASSERT_TRUE(ParseBank(bytes.data(), bytes.size(), bank, error)) << error;
    // Five real headers; the closing record is not counted.
    ASSERT_EQ(bank.samples.size(), 5u);
    EXPECT_EQ(bank.samples[0].name, "Pno(L)");
    EXPECT_EQ(bank.samples[1].end - bank.samples[1].start, 600u);
    // Tone(1, 8000, 100)[0] = 8000 * (0 - 100) / 100 = -8000, which is the kick's first point.
    EXPECT_EQ(bank.SampleAt(bank.samples[3].start), Tone(1, 8000, 100)[0]);
    ASSERT_EQ(bank.instruments.size(), 2u);

    const SInstrument& piano = bank.instruments[0];
    EXPECT_EQ(piano.name, "Piano_One");
    // The first piano zone has no sample id, so it is folded into the other zones rather than
    // kept.
    ASSERT_EQ(piano.zones.size(), 3u); // the global zone only gives defaults
    EXPECT_EQ(piano.zones[0].sampleModes, 1);
    EXPECT_EQ(piano.zones[0].keyHigh, 64);
    EXPECT_EQ(piano.zones[2].rootKey, 70);
    EXPECT_EQ(piano.zones[2].keyLow, 65);
    // Zone 2 sets no sample mode of its own; the 1 comes from the global zone.
    EXPECT_EQ(piano.zones[2].sampleModes, 1);

    EXPECT_EQ(bank.instruments[1].zones.size(), 2u); // sample 99 dropped
    EXPECT_EQ(bank.droppedRecords, 1u);
}

TEST(Sf2Bank, MakesStrokesOfStereoPairsLoopsAndOneShots)
{
    const std::vector<uint8_t> bytes = TwoInstruments().Build();
    SBank bank;
    std::string error;
    ASSERT_TRUE(ParseBank(bytes.data(), bytes.size(), bank, error)) << error;

    SVsmpInstrument piano;
    // The third argument is the format and the fourth appears zero-padded to three digits in
    // fileName. The '_' in the bank name comes out as '-'.
    ASSERT_TRUE(MakeInstrument(bank, 0, 2, 7, piano));
    EXPECT_EQ(piano.fileName, "Fluid_007_Piano-One.vsmp");
    ASSERT_EQ(piano.strokes.size(), 2u);
    // The pair: one stereo stroke, left first, cut at the loop's end.
    const Brask::Codec::CSmpStream& stereo = *piano.strokes[0].samples;
    EXPECT_EQ(stereo.GetChannelCnt(), 2);
    // Lengths and loop points count interleaved values: the pair is cut at its 500th frame, giving
    // 500 × 2 = 1000 values, and the loop begin is 100 × 2 = 200.
    EXPECT_EQ(stereo.GetLength(), 1000u);
    EXPECT_EQ(stereo.GetLoopBegin(), 200);
    EXPECT_EQ(stereo.GetLoopEnd(), 1000);
    // Index 2 is frame 1 of the left channel (-5520), and index 3 is frame 1 of the right: -5000 *
    // (4 - 50) / 50 = 4600.
    EXPECT_EQ(stereo[2], Tone(2, 6000, 50)[1]);
    EXPECT_EQ(stereo[3], Tone(2, -5000, 50)[1]);
    EXPECT_TRUE(piano.strokes[0].attributes.IsLoop());
    EXPECT_EQ(piano.strokes[0].attributes.GetID(), 1);
    EXPECT_EQ(piano.strokes[0].attributes.GetRootKey(), 60);
    // The zone's root key 70 wins over the header pitch of 72, while stroke 0 keeps its header
    // pitch of 60.
    EXPECT_EQ(piano.strokes[1].attributes.GetRootKey(), 70);
    EXPECT_EQ(piano.strokes[1].attributes.GetID(), 2);
    // The mono stroke is also cut at its loop end of 280, and adds to the pair's 1000 values.
    EXPECT_EQ(piano.sampleCount, 1000u + 280u);

    SVsmpInstrument drums;
    ASSERT_TRUE(MakeInstrument(bank, 1, 1, 8, drums));
    // Here, with format 1 and number 8, the expected name carries " 1.0" after the instrument
    // name, which the format-2 piano name does not.
    EXPECT_EQ(drums.fileName, "Fluid_008_Drums 1.0.vsmp");
    ASSERT_EQ(drums.strokes.size(), 1u); // the silent sample is left out
    const Brask::Codec::CSmpStream& kick = *drums.strokes[0].samples;
    EXPECT_FALSE(drums.strokes[0].attributes.IsLoop());
    EXPECT_EQ(kick.GetLength(), 200u);
    EXPECT_EQ(kick.GetLoopBegin(), kick.GetLoopEnd());
    // The kick reaches -8000 at phase 0 and +8000 at phase 50; the earlier one is reported.
    EXPECT_EQ(kick.GetSrcPeak(), -8000); // the first value of largest magnitude
    EXPECT_EQ(kick.GetSrcBitDepth(), 16);
}

// Written with the project's writer and read back with its reader, every
// stroke plays the same samples with the same channels, loop and root key, in
// both formats.
TEST(Sf2Bank, InstrumentsRoundTripThroughTheWriterAndReader)
{
    const std::vector<uint8_t> bytes = TwoInstruments().Build();
    SBank bank;
    std::string error;
    ASSERT_TRUE(ParseBank(bytes.data(), bytes.size(), bank, error)) << error;
    VektoraTest::CScratchDir dir;
    // The same parsed bank is converted once per format, and SCOPED_TRACE tags each failure with
    // its format.
    for (const int format : {1, 2}) {
        SCOPED_TRACE(format);
        SVsmpInstrument made;
        ASSERT_TRUE(MakeInstrument(bank, 0, format, 1, made));
        std::vector<VektoraCli::StrokeRef> refs;
        for (const SVsmpStroke& s : made.strokes)
            refs.emplace_back(&s.attributes, s.samples.get());
        const wxString path = wxFileName(wxString::FromUTF8(dir.Path()), made.fileName).GetFullPath();
        // An empty message means the write succeeded.
        ASSERT_EQ(VektoraCli::WriteInstrumentFile(path, made.codec, *made.attributes, refs), wxString());

        VektoraCli::SDecodedInstrument read;
        wxString why;
        ASSERT_TRUE(VektoraCli::ReadInstrument(path, read, why)) << why.utf8_str().data();
        EXPECT_EQ(read.codec.format, format);
        ASSERT_EQ(read.strokes.size(), made.strokes.size());
        for (size_t i = 0; i < made.strokes.size(); ++i) {
            EXPECT_EQ(read.strokes[i].samples->GetChannelCnt(), made.strokes[i].samples->GetChannelCnt());
            // The playback timelines agree (the decoder may add loop repeats).
            EXPECT_EQ(Brask::Transcode::CompareStroke(made.strokes[i].attributes, *made.strokes[i].samples,
                                                      *read.strokes[i].attributes, *read.strokes[i].samples),
                      wxString())
                << "stroke " << i;
        }
    }
}

TEST(Sf2Bank, MalformedBanksGiveAnError)
{
    const std::vector<uint8_t> good = TwoInstruments().Build();
    // Each case gets its own copy of good, so exactly one byte differs from the intact bank.
    auto withByte = [&good](size_t at, uint8_t value) {
        std::vector<uint8_t> b = good;
        b[at] = value;
        return b;
    };
    auto find = [&good](const char* id) {
        return static_cast<size_t>(std::search(good.begin(), good.end(), id, id + 4) - good.begin());
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Offset 0 is the RIFF id, offset 8 is the form type, and offset 7 is the top byte of the RIFF
    // size. Adding 7 to a chunk id's offset reaches the top byte of that chunk's size. The shdr
    // size of 6 × 46 = 276 = 0x114 becomes 0x12D = 301, which is not a multiple of 46.
    const Case cases[] = {
        {"empty", {}},
        {"not RIFF", withByte(0, 'X')},
        {"not a bank", withByte(8, 'X')},
        {"RIFF longer than the file", withByte(7, 0x7F)},
        {"chunk longer than its list", withByte(find("smpl") + 7, 0x7F)},
        {"no sample data", withByte(find("smpl"), 'X')},
        {"no sample headers", withByte(find("shdr"), 'X')},
        {"header table of a wrong size", withByte(find("shdr") + 4, 45)},
        {"cut in the middle", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2)},
    };
    for (const Case& c : cases) {
        SBank bank;
        std::string error;
        EXPECT_FALSE(ParseBank(c.bytes.data(), c.bytes.size(), bank, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST(Sf2Bank, DamagedRecordsAreDroppedNotFollowed)
{
    const std::vector<uint8_t> good = TwoInstruments().Build();
    const size_t shdr = static_cast<size_t>(std::search(good.begin(), good.end(), "shdr", "shdr" + 4) - good.begin());
    const size_t inst = static_cast<size_t>(std::search(good.begin(), good.end(), "inst", "inst" + 4) - good.begin());

    // The kick's end beyond the sample data: its zone goes.
    std::vector<uint8_t> b = good;
    // Record 3 is the kick; bytes 24..27 of a record hold its end, so byte 27 is the end's top
    // byte.
    b[shdr + 8 + 3 * 46 + 27] = 0x7F;
    SBank bank;
    std::string error;
    ASSERT_TRUE(ParseBank(b.data(), b.size(), bank, error)) << error;
    EXPECT_EQ(bank.instruments[1].zones.size(), 1u);
    SVsmpInstrument drums;
    EXPECT_FALSE(MakeInstrument(bank, 1, 2, 1, drums)); // only the silent sample remains

    // The end of the drum kit's zones (the terminal record's index) beyond the
    // zone table: the instrument goes.
    b = good;
    // Record 2 of the inst table is the closing record, and byte 21 is the top byte of its zone
    // index.
    b[inst + 8 + 2 * 22 + 21] = 0x7F;
    ASSERT_TRUE(ParseBank(b.data(), b.size(), bank, error)) << error;
    EXPECT_EQ(bank.instruments.size(), 1u);
    // Only the drum kit's record is lost, so the count is 1.
    EXPECT_EQ(bank.droppedRecords, 1u);
}

// Every cut and many random byte changes of a bank: parsing and building
// never read outside the bytes (the sanitizer build checks) and never fail
// silently.
TEST(Sf2Bank, CutsAndRandomDamageAreSafe)
{
    const std::vector<uint8_t> good = TwoInstruments().Build();
    // When parsing succeeds, MakeInstrument's result is ignored, because only reading within the
    // bytes matters here. A failed parse must still leave a message.
    auto tryBank = [](const std::vector<uint8_t>& bytes) {
        SBank bank;
        std::string error;
        if (!ParseBank(bytes.data(), bytes.size(), bank, error)) {
            EXPECT_FALSE(error.empty());
            return;
        }
        for (size_t i = 0; i < bank.instruments.size(); ++i) {
            SVsmpInstrument out;
            MakeInstrument(bank, i, 2, 1, out);
        }
    };
    // Every prefix from the empty one up to one byte short of the whole bank is tried.
    for (size_t n = 0; n < good.size(); ++n)
        tryBank(std::vector<uint8_t>(good.begin(), good.begin() + n));
    // The fixed seed makes every run damage the same bytes, and the three changes in a round may
    // land on the same position.
    std::mt19937 rng(99u);
    for (int round = 0; round < 2000; ++round) {
        std::vector<uint8_t> b = good;
        for (int k = 0; k < 3; ++k)
            b[rng() % b.size()] = static_cast<uint8_t>(rng());
        tryBank(b);
    }
}
