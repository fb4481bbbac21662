// vektora-cli import, end to end: what `info` says of an imported SFZ
// instrument against what the SFZ file says, the demo's SFZ instrument played
// back through export-wav, names and categories, and the failures that write
// nothing.
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sndfile.h>
#include <unistd.h>

#include "CliRunner.h"
#include "CliTestSupport.h"
#include "ImportTestSupport.h"
#include "cli/DemoInstruments.h"
#include "cli/WavImport.h"
#include "common/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace VektoraCliTest;
using nlohmann::json;
using VektoraTest::CScratchDir;

json Info(const std::string& path)
{
    // A run that fails records a test failure; if stdout is not JSON, json::parse then throws.
    const SRun r = RunCli({"info", "--json", path});
    EXPECT_EQ(r.status, 0) << r.err;
    return json::parse(r.out);
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    // The search resumes one character after each match, so overlapping matches count too: "aaa"
    // holds "aa" twice.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

std::string FileText(const std::string& path)
{
    const auto bytes = VektoraTest::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Two sound files: a.wav mono without chunk, b.wav stereo with root key 62 and
// a forward loop 1000..2500 of its 3000 frames.
void WriteSounds(const std::string& folder)
{
    // create_directories also makes any missing parent folders.
    fs::create_directories(folder);
    SWavShape a;
    WriteTestWav(folder + "/a.wav", a);
    SWavShape b;
    b.channels = 2;
    b.frames = 3000;
    b.rootKey = 62;
    b.loopMode = SF_LOOP_FORWARD;
    b.loopBegin = 1000;
    b.loopEnd = 2500;
    WriteTestWav(folder + "/b.wav", b);
}

const char* const kKitSfz = "// A test instrument\n"
                            "<control> default_path=snd/\n"
                            "<global> ampeg_release=0.3\n"
                            "<group> lokey=c4 hikey=b4 pitch_keycenter=c4\n"
                            "<region> sample=a.wav hivel=64 volume=-6\n"
                            "<region> sample=b.wav lovel=65 tune=100\n"
                            "<group>\n"
                            "<region> sample=a.wav lokey=c5 hikey=c5 transpose=12 lovel=10\n"
                            "<region> sample=b.wav key=d5 loop_mode=one_shot\n"
                            "<region> sample=a.wav key=e5 loop_start=100 loop_end=999\n"
                            "<region> sample=a.wav key=f5 lokey=g5\n";

TEST(ImportCommand, SfzInstrumentAsInfoDescribesIt)
{
    CScratchDir dir;
    WriteSounds(dir.File("snd"));
    WriteText(dir.File("My_Test_Kit.sfz"), kKitSfz);
    const std::string out = dir.File("Kit.vsmp3");
    // The category "synth  PAD", with a doubled blank and mixed case, comes back as "Synth Pad".
    const SRun r = RunCli({"import", dir.File("My_Test_Kit.sfz"), "-o", out, "--category", "synth  PAD"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Six regions give five strokes, since the region that never plays is left out. They form four
    // zones, because the first group's two velocity layers share C4..B4.
    EXPECT_EQ(r.out, out + " (5 strokes in 4 zones)\n");
    // Each thing the format cannot hold, named once.
    EXPECT_EQ(Count(r.err, "warning: "), 5u) << r.err;
    // The five warnings are the opcode that is not imported, the raised velocity floor, the dead
    // region and the frames cut after two loops.
    EXPECT_EQ(Count(r.err, "opcodes not imported: ampeg_release\n"), 1u) << r.err;
    EXPECT_EQ(Count(r.err, "My_Test_Kit.sfz:8: velocity 10..127 is kept as 0..127"), 1u) << r.err;
    EXPECT_EQ(Count(r.err, "My_Test_Kit.sfz:11: the region never plays (keys 79..77"), 1u) << r.err;
    // b.wav loops up to frame 2500 of 3000, leaving 500. The e5 region loops a.wav up to frame
    // 999, so frames 1000..1999 of its 2000 are the 1000 dropped.
    EXPECT_EQ(Count(r.err, "b.wav: the 500 frames after the loop end are dropped"), 1u) << r.err;
    EXPECT_EQ(Count(r.err, "a.wav: the 1000 frames after the loop end are dropped"), 1u) << r.err;

    const json d = Info(out);
    EXPECT_EQ(d["format"], 3);
    EXPECT_EQ(d["metricName"], "Sharc");
    // The SFZ file name My_Test_Kit splits at its underscores into the three names.
    EXPECT_EQ(d["names"], json({"My", "Test", "Kit"}));
    EXPECT_EQ(d["category"]["name"], "Synth Pad");
    EXPECT_EQ(d["transcode"]["transcoded"], false);
    // Zones: root key = lowest key, note extend = the keys above it; velocity
    // layers by their highest velocity.
    const json zones = json::parse(R"([
        {"rootKey":60,"noteExtend":11,"zoneMode":0,"strokes":[{"id":1,"strength":16513},{"id":2,"strength":32767}]},
        {"rootKey":72,"noteExtend":0,"zoneMode":0,"strokes":[{"id":3,"strength":32767}]},
        {"rootKey":74,"noteExtend":0,"zoneMode":0,"strokes":[{"id":4,"strength":32767}]},
        {"rootKey":76,"noteExtend":0,"zoneMode":0,"strokes":[{"id":5,"strength":32767}]}])");
    EXPECT_EQ(d["map"]["zones"], zones);

    const json& s = d["strokes"];
    ASSERT_EQ(s.size(), 5u);
    const struct {
        int rootKey, rate, channels, frames;
        bool loop;
        int loopBegin, loopEnd;
    } want[5] = {
        {60, 44100, 1, 2000, false, 0, 0},      // a.wav
        {60, 46722, 2, 2500, true, 1000, 2500}, // b.wav a semitone up: its rate scaled; ends with its loop
        {48, 44100, 1, 2000, false, 0, 0},      // c5, pitch centre 60 (the default), an octave up
        {74, 44100, 2, 3000, false, 0, 0},      // one_shot over b.wav's own loop
        {76, 44100, 1, 1000, true, 100, 1000},  // loop_end is the loop's last frame
    };
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(s[i]["id"], i + 1);
        EXPECT_EQ(s[i]["rootKey"], want[i].rootKey) << i;
        EXPECT_EQ(s[i]["sampleRate"], want[i].rate) << i;
        EXPECT_EQ(s[i]["channels"], want[i].channels) << i;
        EXPECT_EQ(s[i]["frames"], want[i].frames) << i;
        EXPECT_EQ(s[i]["loop"], want[i].loop) << i;
        if (want[i].loop) {
            EXPECT_EQ(s[i]["loopBegin"], want[i].loopBegin) << i;
            EXPECT_EQ(s[i]["loopEnd"], want[i].loopEnd) << i;
        }
    }
    // Levels carry the instrument's normalisation; their differences are the SFZ's.
    const double level1 = s[0]["level"].get<double>();
    // Only the first region has volume=-6, so the next two strokes sit 6 dB above it whatever the
    // normalisation.
    EXPECT_NEAR(s[1]["level"].get<double>() - level1, 6.0, 0.01);
    EXPECT_NEAR(s[2]["level"].get<double>() - level1, 6.0, 0.01);

    // Played back: the loops are where the SFZ put them.
    ASSERT_EQ(RunCli({"export-wav", "--quiet", out, dir.File("back")}).status, 0);
    VektoraCli::SWavSample wav;
    // Kit_05_id5_key76.wav is the fifth stroke, id 5, at root key 76 (e5), named after the result
    // Kit.vsmp3.
    ASSERT_EQ(VektoraCli::ReadWav(dir.File("back/Kit_05_id5_key76.wav"), {}, wav), "");
    EXPECT_TRUE(wav.loop);
    EXPECT_EQ(wav.loopBeginFrame, 100);
    // The loop ends at 1000, one past loop_end=999.
    EXPECT_EQ(wav.loopEndFrame, 1000);
    const std::vector<short> source = ReadWavShorts(dir.File("snd/a.wav"));
    // std::equal runs over the exported samples, which end with the loop, against the start of
    // a.wav.
    EXPECT_TRUE(std::equal(wav.samples.begin(), wav.samples.end(), source.begin())) << "the samples come back";
}

TEST(ImportCommand, DemoSfzInstrumentPlaysBackWithItsLoops)
{
    CScratchDir dir;
    // demo also writes the sfz subfolder whose instrument is imported here.
    ASSERT_EQ(RunCli({"demo", "--quiet", dir.Path()}).status, 0);
    const std::string out = dir.File("Organ.vsmp3");
    const SRun r = RunCli({"import", "--quiet", dir.File("sfz/Demo_Organ_Sfz.sfz"), "-o", out});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    const json d = Info(out);
    EXPECT_EQ(d["names"], json({"Demo", "Organ", "Sfz"}));
    ASSERT_EQ(d["map"]["zones"].size(), 3u);
    EXPECT_EQ(d["map"]["zones"][0]["rootKey"], 36);
    // The first zone starts at key 36 and reaches 17 keys higher, to 53.
    EXPECT_EQ(d["map"]["zones"][0]["noteExtend"], 17);
    EXPECT_EQ(d["map"]["zones"][2]["rootKey"], 66);

    ASSERT_EQ(RunCli({"export-wav", "--quiet", out, dir.File("back")}).status, 0);
    std::vector<VektoraCli::SSynthInstrument> set = VektoraCli::MakeDemoInstruments();
    // The SFZ organ is expected to carry the samples and loops of Demo_Organ_Drawbar.vsmp from the
    // demo set, which the loop compares with.
    const auto organ =
        std::find_if(set.begin(), set.end(), [](const auto& in) { return in.fileName == "Demo_Organ_Drawbar.vsmp"; });
    ASSERT_NE(organ, set.end());
    const char* const names[3] = {"Organ_01_id1_key48.wav", "Organ_02_id2_key60.wav", "Organ_03_id3_key72.wav"};
    for (size_t i = 0; i < 3; ++i) {
        const auto& want = *organ->strokes[i].samples;
        VektoraCli::SWavSample wav;
        ASSERT_EQ(VektoraCli::ReadWav(dir.File(std::string("back/") + names[i]), {}, wav), "");
        EXPECT_EQ(wav.rootKey, organ->strokes[i].attributes.GetRootKey());
        EXPECT_TRUE(wav.loop);
        EXPECT_EQ(wav.loopBeginFrame, want.GetLoopBegin());
        EXPECT_EQ(wav.loopEndFrame, want.GetLoopEnd());
        ASSERT_EQ(wav.samples.size(), static_cast<size_t>(want.GetEnd()));
        for (int k = 0; k < want.GetEnd(); ++k)
            ASSERT_EQ(wav.samples[static_cast<size_t>(k)], want[static_cast<unsigned>(k)]) << names[i] << " " << k;
    }
}

TEST(ImportCommand, NamesFromTheOptionTheFolderTheOneWavOrTheResult)
{
    CScratchDir dir;
    // The folder name gives the three names, and the part after the blank, 1.5, comes back as
    // revision 50.
    WriteSounds(dir.File("Piano_Grand_Bright 1.5"));
    SRun r = RunCli({"import", dir.File("Piano_Grand_Bright 1.5"), "-o", dir.File("a.vsmp3"), "--root-key", "C3"});
    ASSERT_EQ(r.status, 0) << r.err;
    json d = Info(dir.File("a.vsmp3"));
    EXPECT_EQ(d["names"], json({"Piano", "Grand", "Bright"}));
    EXPECT_EQ(d["revision"], 50);
    // --root-key C3 gives 48 to a.wav, which names no key of its own; b.wav keeps the 62 from its
    // chunk.
    EXPECT_EQ(d["strokes"][0]["rootKey"], 48) << "a.wav names no key: --root-key";
    EXPECT_EQ(d["strokes"][1]["rootKey"], 62);
    EXPECT_TRUE(d["category"].is_null());

    // Blank-separated; a part too long for its 32-byte field is cut between characters.
    const std::string longPart = "aFlügelflügelflügelflügelflügel"; // 36 bytes; byte 32 is inside a "ü"
    r = RunCli({"import", dir.File("Piano_Grand_Bright 1.5/a.wav"), "--root-key=60", "--name",
                "Grand  Piano " + longPart + " x", "-o", dir.File("new/b.vsmp3")});
    ASSERT_EQ(r.status, 0) << r.err;
    d = Info(dir.File("new/b.vsmp3")); // the missing folder was made
    // The cut keeps 31 bytes and drops the ü that would cross the 32-byte limit. The doubled blank
    // makes no empty name, and the fourth part "x" does not appear.
    EXPECT_EQ(d["names"], json({"Grand", "Piano", "aFlügelflügelflügelflügelfl"}));
    EXPECT_EQ(d["revision"], 0);
    EXPECT_EQ(Count(r.err, "is cut to \"aFlügelflügelflügelflügelfl\" (a name field holds 32 bytes)"), 1u) << r.err;

    // Without --name: the one WAV file's name, and the result's for several
    // files (a folder's name tells nothing about a file picked from it).
    fs::copy_file(dir.File("Piano_Grand_Bright 1.5/a.wav"), dir.File("Piano_Grand_Bright 1.5/Flute_Alto_A4.wav"));
    r = RunCli({"import", dir.File("Piano_Grand_Bright 1.5/Flute_Alto_A4.wav"), "-o", dir.File("Flute.vsmp3")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Info(dir.File("Flute.vsmp3"))["names"], json({"Flute", "Alto", "A4"}));
    r = RunCli({"import", dir.File("Piano_Grand_Bright 1.5/a.wav"), dir.File("Piano_Grand_Bright 1.5/b.wav"),
                "--root-key", "C3", "-o", dir.File("Wind_Flute_Duo.vsmp3")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Info(dir.File("Wind_Flute_Duo.vsmp3"))["names"], json({"Wind", "Flute", "Duo"}));

    // --list-categories prints 24 lines, with category names indented by two blanks.
    r = RunCli({"import", "--list-categories"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Count(r.out, "\n"), 24u);
    EXPECT_EQ(Count(r.out, "  Strings Ensemble\n"), 1u);
    EXPECT_EQ(Count(r.out, "  Wind/Brass Ens\n"), 1u);
}

TEST(ImportCommand, FailuresNameTheFileAndWriteNothing)
{
    CScratchDir dir;
    WriteSounds(dir.File("snd"));
    WriteText(dir.File("snd/text.wav"), "no sound here");
    const std::string out = dir.File("out.vsmp3");
    WriteText(out, "earlier result");
    WriteText(dir.File("t.sfz"), "");
    // The folder listing before any attempt, compared at the end to show no file was added or
    // removed.
    const std::vector<std::string> before = ListFiles(dir.Path());

    struct SCase {
        std::string sfz;
        std::string line; // the one line on stderr
    };
    // The messages name sample files by their canonical path, so the expectation resolves the
    // folder the same way.
    const std::string snd = fs::canonical(dir.File("snd")).string();
    std::string manyZones;
    // Distinct key ranges lo..hi inside 0..22 until 256 regions exist: lo=0 gives 23 ranges, lo=1
    // gives 22, and so on, each range a zone of its own.
    for (int lo = 0, n = 0; n < 256; ++lo)
        for (int hi = lo; hi < 23 && n < 256; ++hi, ++n)
            manyZones += "<region> sample=a.wav lokey=" + std::to_string(lo) + " hikey=" + std::to_string(hi) + "\n";
    const std::vector<SCase> cases = {
        {"<region> sample=a.wav ampeg_attack=1\n<region> sample=nope.wav\n",
         "vektora-cli: " + snd + "/nope.wav: sample not found (t.sfz line 3)\n"},
        {"<region> sample=text.wav\n", "vektora-cli: " + snd + "/text.wav: not a readable sound file ("},
        {"<region> sample=a.wav loop_start=10 loop_end=2000\n",
         "vektora-cli: " + snd + "/a.wav: the loop 10..2000 of t.sfz:2 lies outside the sample's 2000 frames\n"},
        {"<region> sample=a.wav key=h4\n",
         "vektora-cli: t.sfz:2: opcode 'key': 'h4' is not a key (0 to 127, or a note name such as C4, F#3 or Eb2)\n"},
        {"<region sample=a.wav\n", "vektora-cli: t.sfz:2: header '<region' is not closed\n"},
        {manyZones, "vektora-cli: t.sfz: 256 zones: a key map holds at most 255; nothing written\n"},
    };
    for (const SCase& c : cases) {
        WriteText(dir.File("t.sfz"), "<control> default_path=snd\n" + c.sfz);
        const SRun r = RunCli({"import", "t.sfz", "-o", out}, {}, dir.Path());
        EXPECT_EQ(r.status, 1) << c.sfz;
        // rfind at 0 checks a prefix, so the text.wav case passes whatever reason follows its open
        // parenthesis.
        EXPECT_EQ(r.err.rfind(c.line, 0), 0u) << r.err;
        // Exactly one line on stderr, and the earlier result keeps its text.
        EXPECT_EQ(Count(r.err, "\n"), 1u) << r.err;
        EXPECT_EQ(FileText(out), "earlier result");
    }
    // 255 zones fit.
    WriteText(dir.File("t.sfz"), "<control> default_path=snd\n" + manyZones.substr(0, manyZones.rfind("<region>")));
    EXPECT_EQ(RunCli({"import", "--quiet", "t.sfz", "-o", dir.File("many.vsmp3")}, {}, dir.Path()).status, 0);
    ASSERT_EQ(Info(dir.File("many.vsmp3"))["map"]["zones"].size(), 255u);
    fs::remove(dir.File("many.vsmp3"));

    // A WAV that does not read, a link at the target.
    SRun r = RunCli({"import", dir.File("snd/a.wav"), dir.File("snd/text.wav"), "--root-key", "60", "-o", out});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("vektora-cli: " + dir.File("snd/text.wav") + ": not a readable sound file", 0), 0u) << r.err;
    // The link at the target points to the earlier result, which must stay as it is.
    ASSERT_EQ(::symlink(out.c_str(), dir.File("link.vsmp3").c_str()), 0);
    r = RunCli({"import", dir.File("snd/a.wav"), "--root-key", "60", "-o", dir.File("link.vsmp3")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "vektora-cli: " + dir.File("link.vsmp3") + ": is a symbolic link: give the result a name of its own\n");
    fs::remove(dir.File("link.vsmp3"));
    fs::create_directory(dir.File("folder.vsmp3"));
    r = RunCli({"import", dir.File("snd/a.wav"), "--root-key", "60", "-o", dir.File("folder.vsmp3")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vektora-cli: " + dir.File("folder.vsmp3") + ": is a folder\n");
    fs::remove(dir.File("folder.vsmp3"));
    // The encoder refuses a stroke (a second start right at its beginning):
    // nothing is written, the earlier result stays.
    SWavShape early;
    early.rootKey = 60;
    early.cues = {1};
    WriteTestWav(dir.File("snd/early.wav"), early);
    r = RunCli({"import", dir.File("snd/early.wav"), "-o", out});
    EXPECT_EQ(r.status, 1);
    // The encoder's error names the result path, out, and not the WAV it came from.
    EXPECT_EQ(r.err.rfind("vektora-cli: " + out + ": Encode error: ", 0), 0u) << r.err;
    EXPECT_EQ(FileText(out), "earlier result");
    EXPECT_EQ(ListFiles(dir.Path()), before);
    // No part file is left behind.
    size_t entries = 0;
    // Counts entries whose name starts with a dot; leftover part files are expected to start with
    // one.
    for (const auto& e : fs::directory_iterator(dir.Path()))
        entries += e.path().filename().string()[0] == '.';
    EXPECT_EQ(entries, 0u);
}

TEST(ImportCommand, CommandLineMistakes)
{
    CScratchDir dir;
    WriteSounds(dir.File("snd"));
    WriteText(dir.File("t.sfz"), "<region> sample=snd/a.wav\n");
    const std::string a = dir.File("snd/a.wav");
    // Each mistake must exit 2 with at most one "(see ...)" hint. The category case checks the
    // whole line, the others a fragment of it.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"import", a}, "the result is missing (-o OUT.vsmp3)"},
        {{"import", a, "-o", dir.File("x.wav")}, "the result must be a .vsmp3 file"},
        {{"import", "-o", dir.File("x.vsmp3")}, "a SOURCE is missing"},
        {{"import", a, "-o"}, "option '-o' needs a value"},
        {{"import", a, "-o", "x.vsmp3", "--output", "y.vsmp3"}, "option '--output' is given twice"},
        {{"import", a, "-o", "x.vsmp3", "--category", "Kazoo"},
         "vektora-cli: unknown category 'Kazoo' (see 'vektora-cli import --list-categories')\n"},
        {{"import", a, "-o", "x.vsmp3", "--root-key", "H9"}, "'H9' is not a key"},
        {{"import", dir.File("t.sfz"), a, "-o", "x.vsmp3"}, "an SFZ file is imported on its own"},
        {{"import", a, "-o", "x.vsmp3", "--fast"}, "unknown option '--fast'"},
        {{"import", dir.File("nope.wav"), "-o", "x.vsmp3"}, "nope.wav: No such file or folder"},
    };
    for (const auto& c : cases) {
        const SRun r = RunCli(c.first);
        EXPECT_EQ(r.status, 2) << c.second;
        EXPECT_NE(r.err.find(c.second), std::string::npos) << r.err;
        EXPECT_LE(Count(r.err, "(see "), 1u) << "one hint: " << r.err;
    }
    EXPECT_FALSE(fs::exists(dir.File("x.vsmp3")));
    EXPECT_EQ(RunCli({"import", "--help"}).status, 0);
}

TEST(InfoCommand, StrokeIdsAreUnsigned32BitValues)
{
    const std::string fixtures = VektoraTest::FixturesDir();
    if (fixtures.empty())
        GTEST_SKIP() << "reference fixtures not present";
    const std::string path = fixtures + "/expected/format3-metric2/vsmp3/Sharc_Forty.vsmp3";
    const json d = Info(path);
    unsigned high = 0;
    for (const json& s : d["strokes"]) {
        ASSERT_TRUE(s["id"].is_number_unsigned()) << s["id"];
        // Counts ids at or above 2^31, which a signed 32-bit reading would turn negative; more
        // than five must be present for the check to mean anything.
        high += s["id"].get<uint64_t>() >= 0x80000000u;
    }
    EXPECT_GT(high, 5u);
    for (const json& z : d["map"]["zones"])
        for (const json& s : z["strokes"])
            EXPECT_TRUE(s["id"].is_number_unsigned()) << s["id"];
    const SRun text = RunCli({"info", path});
    // The text output may show no minus sign after "stroke" or anywhere in a "stroke ids" line.
    EXPECT_EQ(text.out.find("stroke -"), std::string::npos);
    for (size_t at = text.out.find("stroke ids"); at != std::string::npos; at = text.out.find("stroke ids", at + 1))
        EXPECT_EQ(text.out.substr(at, text.out.find('\n', at) - at).find('-'), std::string::npos);
    // 2238759470 is above 2147483647, the largest signed 32-bit value, so it is only printed this
    // way when read as unsigned.
    EXPECT_NE(text.out.find("stroke 2238759470:"), std::string::npos);
}

} // namespace
