// vektora-cli info, end to end: the JSON parsed back and checked against what
// the demo wrote (formats 1 and 2) and against what the conversion must carry
// into format 3; the text form; a file that cannot be read.
#include <cmath>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "CliRunner.h"
#include "CliTestSupport.h"
#include "cli/DemoInstruments.h"
#include "common/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace VektoraCliTest;
using nlohmann::json;
using VektoraTest::CScratchDir;

// A non-zero status or any stderr output is recorded as a failure, but parsing still goes ahead;
// json::parse throws on output that is not JSON.
json Info(const std::string& path)
{
    const SRun r = RunCli({"info", "--json", path});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return json::parse(r.out);
}

// The facts of the demo instrument as written, checked in an info document.
void ExpectStrokesAsWritten(const VektoraCli::SSynthInstrument& in, const json& d)
{
    // ASSERT returns only from this helper, so a stroke count mismatch skips the per-stroke checks
    // but lets the caller go on.
    ASSERT_EQ(d["strokes"].size(), in.strokes.size());
    for (size_t i = 0; i < in.strokes.size(); ++i) {
        const auto& s = in.strokes[i];
        const json& j = d["strokes"][i];
        // Positions on the sample buffer are interleaved while info reports frames, so each is
        // divided by the channel count: GetEnd 8000 with 2 channels is 4000 frames.
        const int c = s.samples->GetChannelCnt();
        SCOPED_TRACE("stroke " + std::to_string(i));
        EXPECT_EQ(j["id"], s.attributes.GetID());
        EXPECT_EQ(j["rootKey"], s.attributes.GetRootKey());
        EXPECT_EQ(j["sampleRate"], VektoraCli::kDemoSampleRate);
        EXPECT_EQ(j["channels"], c);
        EXPECT_EQ(j["frames"], s.samples->GetEnd() / c);
        EXPECT_EQ(j["secondStart"], s.samples->GetSecondStart() / c);
        EXPECT_EQ(j["loop"], s.attributes.IsLoop());
        if (s.attributes.IsLoop()) {
            EXPECT_EQ(j["loopBegin"], s.samples->GetLoopBegin() / c);
            EXPECT_EQ(j["loopEnd"], s.samples->GetLoopEnd() / c);
        }
        // Formats 1 and 2 store the peak's magnitude, and the conversion carries it.
        EXPECT_EQ(j["peak"], std::abs(s.samples->GetSrcPeak()));
        // The rate here is the literal 44100, so 22050 frames must give exactly 0.5 seconds.
        EXPECT_DOUBLE_EQ(j["seconds"].get<double>(), static_cast<double>(s.samples->GetEnd() / c) / 44100.0);
    }
    const auto& map = in.attributes->GetMap();
    // Levels are matched within 0.01 and detunes within 1, as the document carries them rounded.
    EXPECT_NEAR(d["map"]["globalLevel"].get<double>(), map.GetGlobalLevel(), 0.01);
    ASSERT_EQ(d["map"]["zones"].size(), map.GetZoneCnt());
    for (size_t z = 0; z < map.GetZoneCnt(); ++z) {
        EXPECT_EQ(d["map"]["zones"][z]["rootKey"], map.GetZoneList()[z].GetRootKey());
        EXPECT_EQ(d["map"]["zones"][z]["noteExtend"], map.GetZoneList()[z].GetNoteExtend());
        // Zone z is checked against the map's z-th stroke, which assumes one stroke per zone in
        // the demo maps.
        EXPECT_EQ(d["map"]["zones"][z]["strokes"][0]["id"], map.GetStrokeList()[z].GetId());
    }
    // Each listed key must match the map; the count below then shows that only keys with a
    // non-zero level or detune are listed.
    for (const json& k : d["map"]["keys"]) {
        const int key = k["key"];
        EXPECT_NEAR(k["level"].get<double>(), map.noteLevel[static_cast<size_t>(key)], 0.01);
        EXPECT_NEAR(k["detune"].get<int>(), map.noteDetune[static_cast<size_t>(key)], 1);
    }
    int keysWritten = 0;
    for (int k = 0; k < 128; ++k)
        keysWritten += map.noteLevel[static_cast<size_t>(k)] != 0.0 || map.noteDetune[static_cast<size_t>(k)] != 0;
    EXPECT_EQ(d["map"]["keys"].size(), static_cast<size_t>(keysWritten));
    // The document has a null preset exactly when the instrument has none.
    EXPECT_EQ(d["preset"].is_null(), !in.attributes->HasPreset());
}

TEST(Info, JsonOfTheDemoSourcesMatchesWhatWasWritten)
{
    for (const VektoraCli::SSynthInstrument& in : VektoraCli::MakeDemoInstruments()) {
        const std::string path = DemoDir() + "/" + in.fileName.ToStdString();
        SCOPED_TRACE(path);
        const json d = Info(path);
        EXPECT_EQ(d["file"], path);
        EXPECT_EQ(d["container"]["type"], "vsmp");
        EXPECT_EQ(d["format"], static_cast<int>(in.codec.format));
        EXPECT_EQ(d["metric"], 1);
        EXPECT_EQ(d["transcode"]["transcoded"], false);
        const auto& common = in.attributes->GetCommon();
        // Format 1 takes names and revision from the file name and has a program; format 2 stores
        // them in the common attributes and has none.
        if (in.codec.format == 1) {
            // Names and revision from the file name: Demo_Piano_Soft 1.5 -> 50.
            const std::string stem = fs::path(path).stem().string();
            EXPECT_EQ(d["names"][0], "Demo");
            EXPECT_EQ(d["revision"], std::stoi(stem.substr(stem.size() - 1)) * 10); // "1.5" gives 50
            EXPECT_EQ(d["container"]["version"], 8);
            EXPECT_EQ(d["category"]["main"], 14) << "format 1 gets the default category";
            ASSERT_FALSE(d["program"].is_null());
            EXPECT_EQ(d["program"]["name"], std::string(in.attributes->GetProgram()->name));
        } else {
            EXPECT_EQ(d["names"],
                      json({common.GetName(0).ToStdString(), common.GetName(1).ToStdString(),
                            common.GetName(2).ToStdString()}));
            EXPECT_EQ(d["revision"], common.GetRevision());
            // The container version for format 2 is 200 plus the revision; for the converted
            // format 3 it is 300 plus the revision.
            EXPECT_EQ(d["container"]["version"], 200 + common.GetRevision());
            EXPECT_EQ(d["category"]["main"], in.attributes->GetCategory()->mainCategory);
            EXPECT_EQ(d["category"]["sub"], in.attributes->GetCategory()->subCategory);
            // The container's category must equal the code that info derives from main and sub.
            EXPECT_EQ(d["container"]["category"], d["category"]["code"]);
            EXPECT_TRUE(d["program"].is_null());
        }
        EXPECT_EQ(d["editor"]["build"], common.GetEditorBuild());
        ExpectStrokesAsWritten(in, d);
    }
}

TEST(Info, JsonOfTheConvertedDemoCarriesTheConversion)
{
    CScratchDir dir;
    CopyFiles(DemoDir(), dir.Path());
    // Convert writes each result into the vsmp3 subfolder under its source's stem.
    const SRun c = RunCli({"convert", "--quiet", dir.Path()});
    ASSERT_EQ(c.status, 0) << c.err;
    for (const VektoraCli::SSynthInstrument& in : VektoraCli::MakeDemoInstruments()) {
        const std::string stem = fs::path(in.fileName.ToStdString()).stem().string();
        const std::string result = dir.File("vsmp3/" + stem + ".vsmp3");
        SCOPED_TRACE(result);
        // The source is read from the copy in the scratch directory, so both documents come from
        // the same files.
        const json src = Info(dir.File(in.fileName.ToStdString()));
        const json d = Info(result);
        EXPECT_EQ(d["format"], 3);
        EXPECT_EQ(d["metric"], 2);
        EXPECT_EQ(d["metricName"], "Sharc");
        EXPECT_EQ(d["transcode"], json::parse(R"({"transcoded":true,"app":1,"build":58})"));
        EXPECT_EQ(d["names"], src["names"]);
        EXPECT_EQ(d["revision"], src["revision"]);
        EXPECT_EQ(d["container"]["version"], 300 + src["revision"].get<int>());
        EXPECT_EQ(d["container"]["bank"], 0xFFFF);
        EXPECT_EQ(d["category"]["code"], src["category"]["code"]);
        EXPECT_EQ(d["container"]["category"], src["category"]["code"]);
        EXPECT_TRUE(d["program"].is_null()) << "format 3 has no program";
        EXPECT_FALSE(d["meta"].is_null());
        // The stroke facts must still equal what the demo wrote, so the conversion carries them
        // unchanged.
        ExpectStrokesAsWritten(in, d);
    }
}

// In text form each file's block starts with a "File:" line, and the second block follows a blank
// line; with --json, several files give an array.
TEST(Info, TextFormAndSeveralFiles)
{
    const std::vector<std::string> files = DemoFiles();
    const SRun r = RunCli({"info", DemoDir() + "/" + files[0], DemoDir() + "/" + files[1]});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Contains(r.out, "File:       " + DemoDir() + "/" + files[0] + "\n"));
    EXPECT_TRUE(Contains(r.out, "\n\nFile:       " + DemoDir() + "/" + files[1] + "\n"));
    EXPECT_TRUE(Contains(r.out, "Strokes:    3\n"));

    const SRun j = RunCli({"info", "--json", DemoDir() + "/" + files[0], DemoDir() + "/" + files[1]});
    ASSERT_EQ(j.status, 0);
    const json all = json::parse(j.out);
    ASSERT_TRUE(all.is_array());
    EXPECT_EQ(all.size(), 2u);
}

// An unreadable file gives one stderr line and exit status 1, while the good file after it is
// still printed; a missing file gets the same message.
TEST(Info, AnUnreadableFileIsOneLineAndTheOthersStillShow)
{
    CScratchDir dir;
    VektoraTest::WriteFileBytes(dir.File("text.vsmp"), {'h', 'i'});
    const std::string good = DemoDir() + "/" + DemoFiles()[0];
    const SRun r = RunCli({"info", dir.File("text.vsmp"), good});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vektora-cli: " + dir.File("text.vsmp") + ": Unable to open input file\n");
    EXPECT_TRUE(Contains(r.out, "File:       " + good));
    const SRun m = RunCli({"info", dir.File("missing.vsmp")});
    EXPECT_EQ(m.status, 1);
    EXPECT_EQ(m.err, "vektora-cli: " + dir.File("missing.vsmp") + ": Unable to open input file\n");
}

} // namespace
