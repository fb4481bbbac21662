// The info document: every fact the command promises, in user units, and a
// text form rendered from the same document.
#include <string>

#include <gtest/gtest.h>

#include "cli/InfoDocument.h"

namespace {

using namespace Brask::Codec;
using nlohmann::ordered_json;
using VektoraCli::BuildInfo;
using VektoraCli::DumpJson;
using VektoraCli::RenderInfoText;
using VektoraCli::SDecodedInstrument;
using VektoraCli::SDecodedStroke;

// Appends a stroke whose sample attributes count interleaved samples, so every position is a frame
// number times the channel count, and the document is expected to divide back. For stroke 1
// (stereo, 44100 frames) this stores secondStart 200, loopBegin 44100 and loopEnd 88200. The
// document reports these as 100, 22050 and 44100.
void AddStroke(SDecodedInstrument& in, int id, int key, int channels, int frames, bool loop, int loopBegin)
{
    SDecodedStroke s;
    s.attributes.reset(new SStrokeAttributes);
    s.attributes->SetID(id);
    s.attributes->SetRootKey(key);
    s.attributes->EnableLoop(loop);
    s.attributes->SetLevel(-3.5);
    s.attributes->SetLoopDecay(1.25);
    s.attributes->EnableLoopDecay(loop);
    CSmpStreamMemory* samples = new CSmpStreamMemory;
    s.samples.reset(samples);
    // Writes frames times channels values, one per interleaved sample; the values themselves (0 to
    // 99, repeating) play no part in the checks below.
    for (int i = 0; i < frames * channels; ++i)
        *samples << i % 100;
    SSmpAttributes a;
    a.sampleRate = 22050;
    a.channelCnt = channels;
    a.srcBitDepth = 14;
    // Only a looping stroke gets a second start: 100 frames, stored as 100 * channels samples.
    a.secondStart = loop ? 100 * channels : 0;
    a.loopBegin = loopBegin * channels;
    a.loopEnd = frames * channels;
    // An odd peak that both the document and the text form must pass through unchanged as -99.
    a.srcPeak = -99;
    samples->SetAttributes(a);
    in.strokes.push_back(std::move(s));
}

// A format-2 instrument with a bit of everything.
void Fill(SDecodedInstrument& in)
{
    in.path = "/lib/Strings_Ensemble_Warm 1.05.vsmp";
    in.container.headerVersion = 0;
    in.container.type = "vsmp";
    in.container.version = 205;
    in.container.bank = 3;
    in.container.entry = 17;
    // The same main 9 and sub 2 that the category attributes below set; the document reports this
    // code both under container and under category.
    in.container.category = 0x00090002;
    in.container.payloadSize = 4321;
    // Format 2 with metric 1; the document names metric 1 as "Freescale".
    in.codec = SCodec(2, 1);
    SCommonAttributes& c = in.attributes->AddCommon();
    c.SetName("Strings", "Ensemble", "Warm", true);
    c.SetRevision(5);
    c.SetEditorVersion(3, 41);
    SMapAttributes& m = in.attributes->AddMap();
    m.SetGlobalLevel(-2.0);
    m.SetGlobalDetune(-7);
    m.SetNoteLevel(60, -1.5);
    m.SetNoteDetune(61, 12);
    SMapAttributes::SZoneParams z(55);
    z.SetNoteExtend(4);
    z.SetZoneMode(Pexa::VektSmp::kZoneMode1);
    m.AddZone(z);
    SMapAttributes::SStrokeParams p(1);
    p.SetStrength(1000);
    m.AddStroke(p);
    m.strokes.push_back(SMapAttributes::SStrokeParams(2)); // a stroke no zone holds
    SCategoryAttributes* cat = in.attributes->AddCategory();
    cat->mainCategory = 9;
    cat->subCategory = 2;
    cat->text1 = "caf\xe9"; // a Latin-1 byte, not UTF-8
    // Sets only the last of the preset's 24 parameters; the test expects the others at their
    // defaults, with parameter 1 at 127.
    in.attributes->AddPreset()->param[23] = 99;
    // Stereo, 44100 frames at 22050 Hz: 2.0 s, looping from frame 22050 to the end.
    AddStroke(in, 1, 55, 2, 44100, true, 22050);
    // Mono, 11025 frames: 0.5 s, a one-shot; its loop begin is stored but must not appear in the
    // document.
    AddStroke(in, 2, 67, 1, 11025, false, 10961);
}

// Checks the JSON document field by field against what Fill put in, with positions in frames and
// durations in seconds.
TEST(InfoDocument, CarriesEveryFactInUserUnits)
{
    SDecodedInstrument in;
    Fill(in);
    const ordered_json d = BuildInfo(in);
    EXPECT_EQ(d["container"]["type"], "vsmp");
    EXPECT_EQ(d["container"]["version"], 205);
    EXPECT_EQ(d["container"]["bank"], 3);
    EXPECT_EQ(d["container"]["entry"], 17);
    EXPECT_EQ(d["container"]["category"], 0x00090002);
    EXPECT_EQ(d["format"], 2);
    EXPECT_EQ(d["metricName"], "Freescale");
    EXPECT_EQ(d["names"], ordered_json({"Strings", "Ensemble", "Warm"}));
    EXPECT_EQ(d["nameFlag"], true);
    EXPECT_EQ(d["revision"], 5);
    EXPECT_EQ(d["editor"]["build"], 41);
    EXPECT_EQ(d["transcode"]["transcoded"], false);
    EXPECT_EQ(d["category"]["name"], "Strings Ensemble");
    EXPECT_EQ(d["category"]["shortName"], "Strings Ens");
    EXPECT_EQ(d["category"]["code"], 0x00090002);

    // Only keys with a level or detune are listed.
    const ordered_json& keys = d["map"]["keys"];
    // Keys 60 and 61 are the only ones given a level or a detune, so every other key is left out
    // of the list.
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0]["key"], 60);
    EXPECT_DOUBLE_EQ(keys[0]["level"].get<double>(), -1.5);
    EXPECT_EQ(keys[1]["key"], 61);
    EXPECT_EQ(keys[1]["detune"], 12);
    EXPECT_DOUBLE_EQ(d["map"]["globalLevel"].get<double>(), -2.0);
    EXPECT_EQ(d["map"]["globalDetune"], -7);

    // The zone holds one stroke; the second has no zone.
    ASSERT_EQ(d["map"]["zones"].size(), 1u);
    EXPECT_EQ(d["map"]["zones"][0]["rootKey"], 55);
    EXPECT_EQ(d["map"]["zones"][0]["noteExtend"], 4);
    // Compared as a whole, so a zone stroke carries exactly its id and strength and no other key.
    EXPECT_EQ(d["map"]["zones"][0]["strokes"], ordered_json::parse(R"([{"id":1,"strength":1000}])"));
    EXPECT_EQ(d["map"]["strokesWithoutZone"][0]["id"], 2);

    // Strokes in frames and seconds.
    const ordered_json& s0 = d["strokes"][0];
    EXPECT_EQ(s0["channels"], 2);
    EXPECT_EQ(s0["frames"], 44100);
    // 44100 frames / 22050 Hz = 2.0 s.
    EXPECT_DOUBLE_EQ(s0["seconds"].get<double>(), 2.0);
    // Stored as 200 samples, shown as 200 / 2 channels = 100 frames.
    EXPECT_EQ(s0["secondStart"], 100);
    EXPECT_EQ(s0["loop"], true);
    // Stored loopBegin 44100 / 2 = 22050 frames; loopEnd 88200 / 2 = 44100.
    EXPECT_EQ(s0["loopBegin"], 22050);
    EXPECT_EQ(s0["loopEnd"], 44100);
    EXPECT_EQ(s0["loopDecay"]["enabled"], true);
    EXPECT_DOUBLE_EQ(s0["loopDecay"]["seconds"].get<double>(), 1.25);
    EXPECT_EQ(s0["peak"], -99);
    EXPECT_DOUBLE_EQ(s0["level"].get<double>(), -3.5);
    const ordered_json& s1 = d["strokes"][1];
    EXPECT_EQ(s1["loop"], false);
    // A one-shot has no loopBegin key at all, even though AddStroke stored one.
    EXPECT_FALSE(s1.contains("loopBegin"));

    // All 24 preset entries are listed, although Fill set only entry 23.
    ASSERT_EQ(d["preset"].size(), 24u);
    EXPECT_EQ(d["preset"][1], 127);
    EXPECT_EQ(d["preset"][23], 99);
    // Fill adds no program or meta attributes, so both keys are present but null.
    EXPECT_TRUE(d["program"].is_null());
    EXPECT_TRUE(d["meta"].is_null());
}

// Dumps the document to text and parses it back; the Latin-1 byte from Fill must arrive as the
// three-byte UTF-8 form of U+FFFD.
TEST(InfoDocument, JsonIsValidUtf8AndParsesBack)
{
    SDecodedInstrument in;
    Fill(in);
    const std::string text = DumpJson(BuildInfo(in));
    const ordered_json back = ordered_json::parse(text);
    EXPECT_EQ(back["category"]["text1"], "caf\xef\xbf\xbd") << "an invalid byte becomes U+FFFD";
    EXPECT_EQ(back["strokes"].size(), 2u);
}

TEST(InfoDocument, TextFormShowsTheSameFacts)
{
    SDecodedInstrument in;
    Fill(in);
    // The text is rendered from the built document, so each line below checks it against the same
    // facts the JSON test read.
    const std::string text = RenderInfoText(BuildInfo(in));
    // Each line must appear somewhere in the text with its exact spacing. Keys show a note name
    // and a number (60 is C4, 55 is G3), levels have two decimals, seconds three, and loops appear
    // as frame ranges such as 22050..44100.
    for (const char* line :
         {"Format:     2, metric 1 (Freescale)\n", "Names:      \"Strings\", \"Ensemble\", \"Warm\" (flag set)\n",
          "Category:   Strings Ensemble (main 9, sub 2, code 0x00090002)\n", "  key C4 (60): -1.50 dB, 0 cents\n",
          "  key C#4 (61): 0.00 dB, +12 cents\n", "Level:      -2.00 dB, detune -7 cents\n",
          "  zone 1: root key G3 (55), note extend 4, mode 1, stroke ids 1 (strength 1000)\n",
          "  stroke 1: type 0, root key G3 (55), 22050 Hz, stereo, 44100 frames (2.000 s), second start 100, loop "
          "22050..44100, loop decay 1.250 s, peak -99, level -3.50 dB\n",
          "  stroke 2: type 0, root key G4 (67), 22050 Hz, mono, 11025 frames (0.500 s), one-shot, peak -99, level "
          "-3.50 dB\n",
          "Program:    none\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin:\n" << text;
}

// A format-1 instrument with only program and meta attributes; with no category attributes, the
// category key is null.
TEST(InfoDocument, AFormatOneProgramAndAFormatThreeMeta)
{
    SDecodedInstrument in;
    in.codec = SCodec(1, 1);
    SProgramAttributes* p = in.attributes->AddProgram();
    p->SetName("Soft Piano");
    p->SetType(2);
    const unsigned char block[3] = {1, 2, 3};
    p->SetBinary(block, 3);
    SMetaAttributes* meta = in.attributes->AddMeta();
    meta->metricId = 2;
    meta->fillLength = 12;
    const ordered_json d = BuildInfo(in);
    EXPECT_EQ(d["program"]["name"], "Soft Piano");
    // No source location was set, so both of its values are -1.
    EXPECT_EQ(d["program"]["sourceLocation"], ordered_json({-1, -1}));
    EXPECT_EQ(d["program"]["binarySize"], 3);
    EXPECT_EQ(d["meta"]["fillLength"], 12);
    EXPECT_TRUE(d["category"].is_null());
    // The text form shows the program's quoted name followed by its type.
    EXPECT_NE(RenderInfoText(d).find("Program:    \"Soft Piano\", type 2"), std::string::npos);
}

} // namespace

TEST(InfoDocument, ControlCharactersInTextsAreEscapedNeverRaw)
{
    SDecodedInstrument in;
    Fill(in);
    // Valid UTF-8: DEL is one byte, and CSI (U+009B) is the two bytes C2 9B.
    const std::string third = "Del\x7f"
                              "Csi\xc2\x9b"
                              "2J"; // DEL and the C1 control CSI
    // Adds the names through a second AddCommon call and the texts through a second AddCategory
    // call; the checks below expect these names and texts to be the ones shown.
    in.attributes->AddCommon().SetName("Red\x1b[31m", "Bell\x07", wxString::FromUTF8(third), false);
    SCategoryAttributes* category = in.attributes->AddCategory();
    category->mainCategory = 9;
    category->text1 = "tab\there";
    category->text2 = "caf\xc3\xa9 \xe9";

    const std::string text = RenderInfoText(BuildInfo(in));
    // The text form escapes by code point, so the two-byte CSI becomes the single \x9b.
    EXPECT_NE(text.find("Names:      \"Red\\x1b[31m\", \"Bell\\x07\", \"Del\\x7fCsi\\x9b2J\"\n"), std::string::npos)
        << text;
    // Tab is escaped as well; the valid é stays as C3 A9, while the lone E9 byte becomes U+FFFD.
    EXPECT_NE(text.find("texts \"tab\\x09here\", \"caf\xc3\xa9 \xef\xbf\xbd\"\n"), std::string::npos) << text;
    const std::string json = DumpJson(BuildInfo(in));
    EXPECT_NE(json.find("\"Red\\u001b[31m\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"Del\\u007fCsi\\u009b2J\""), std::string::npos) << json;
    // Parsing the JSON back restores exactly the UTF-8 bytes that were escaped.
    EXPECT_EQ(ordered_json::parse(json)["names"][2],
              "Del\x7f"
              "Csi\xc2\x9b"
              "2J");
    // Scans both outputs byte by byte: any C0 control other than newline, or a DEL, fails.
    for (const std::string& out : {text, json}) {
        for (size_t i = 0; i < out.size(); ++i) {
            const unsigned char b = static_cast<unsigned char>(out[i]);
            EXPECT_FALSE((b < 0x20 && b != '\n') || b == 0x7F) << "a raw control byte at " << i;
            // In UTF-8, a C2 lead byte followed by 80..9F is a raw C1 control; from A0 up it is a
            // printable character.
            if (b == 0xC2 && i + 1 < out.size()) {
                EXPECT_GE(static_cast<unsigned char>(out[i + 1]), 0xA0) << "a raw C1 control at " << i;
            }
        }
    }
}
