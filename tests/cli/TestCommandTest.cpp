// vektora-cli test, end to end: every damaged reference source is reported
// with exactly the text `convert` gives it, sound files pass, and the JSON
// form carries the same outcome.
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "CliRunner.h"
#include "CliTestSupport.h"
#include "common/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace VektoraCliTest;
using nlohmann::json;
using VektoraTest::CScratchDir;

// "PATH: TEXT" lines (after `prefix`) by file name.
std::map<std::string, std::string> ByFile(const std::string& text, const std::string& prefix)
{
    // Maps each line that starts with prefix and names a .vsmp path to its text, keyed by file
    // name. An empty prefix lets every line through, and a later line for the same name replaces
    // an earlier one.
    std::map<std::string, std::string> out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.compare(0, prefix.size(), prefix) != 0)
            continue;
        line.erase(0, prefix.size());
        // Only ".vsmp: " is searched for, so lines about .vsmp3 paths are skipped. For
        // "/s/Kit.vsmp: Decode error", colon sits at the dot. colon + 5 keeps "/s/Kit.vsmp", which
        // gives the key "Kit.vsmp", and colon + 7 skips ".vsmp: " to leave "Decode error".
        const size_t colon = line.find(".vsmp: ");
        if (colon != std::string::npos)
            out[fs::path(line.substr(0, colon + 5)).filename().string()] = line.substr(colon + 7);
    }
    return out;
}

TEST(TestCommand, DamagedSourcesGetTheTextConvertGives)
{
    const std::string fixtures = VektoraTest::FixturesDir();
    // Without the reference fixtures there is nothing to compare against, so the test is skipped
    // rather than failed.
    if (fixtures.empty())
        GTEST_SKIP() << "reference fixtures not present";
    CScratchDir dir;
    std::vector<std::string> names;
    for (const std::string& name : ListFiles(fixtures + "/damaged"))
        if (fs::path(name).extension() == ".vsmp")
            names.push_back(name);
    ASSERT_GT(names.size(), 20u);
    // Separate copies keep convert's output out of the folder that test checks.
    CopyFiles(fixtures + "/damaged", dir.File("convert"), names);
    CopyFiles(fixtures + "/damaged", dir.File("test"), names);

    // --keep-going lets convert report every refused file on stderr, each as a "PATH: TEXT" line
    // indented by two spaces.
    const SRun converted = RunCli({"convert", "--keep-going", "--quiet", dir.File("convert")});
    const std::map<std::string, std::string> refused = ByFile(converted.err, "  ");
    const SRun tested = RunCli({"test", dir.File("test")});
    EXPECT_EQ(tested.status, 1);
    EXPECT_EQ(tested.err, "");
    const std::map<std::string, std::string> reported = ByFile(tested.out, "");
    ASSERT_EQ(reported.size(), names.size()) << tested.out;
    for (const std::string& name : names) {
        const auto r = refused.find(name);
        // A file that convert did not refuse must read "ok"; a refused one must carry convert's
        // exact text.
        EXPECT_EQ(reported.at(name), r == refused.end() ? "ok" : r->second) << name;
    }
    // The summary counts refused files as damaged: 25 sources with 7 refused must give "25 files
    // checked: 18 ok, 7 damaged".
    EXPECT_NE(tested.out.find(std::to_string(names.size()) +
                              " files checked: " + std::to_string(names.size() - refused.size()) + " ok, " +
                              std::to_string(refused.size()) + " damaged\n"),
              std::string::npos)
        << tested.out;

    // Every source the reference refuses is among them (their texts are
    // convert's, checked above).
    std::ifstream index(fixtures + "/damaged/index.json");
    const json entries = json::parse(index);
    unsigned count = 0;
    for (const json& e : entries.front()) {
        if (e["outcome"] != "refused")
            continue;
        ++count;
        const std::string name = fs::path(e["file"].get<std::string>()).filename().string();
        // at() throws when a refused file got no line from test, which fails the test as well.
        EXPECT_NE(reported.at(name), "ok") << name;
    }
    EXPECT_GT(count, 10u);
}

TEST(TestCommand, SoundFilesPass)
{
    CScratchDir dir;
    CopyFiles(DemoDir(), dir.File("demo"));
    ASSERT_EQ(RunCli({"convert", "--quiet", dir.File("demo")}).status, 0);
    std::vector<std::string> args = {"test", dir.File("demo")};
    const std::string fixtures = VektoraTest::FixturesDir();
    if (!fixtures.empty())
        args.push_back(fixtures + "/expected");
    const SRun r = RunCli(args);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::istringstream lines(r.out);
    std::string line;
    unsigned files = 0;
    // Lines up to the first one containing " checked: " are per-file results, and each must end in
    // ": ok".
    while (std::getline(lines, line) && line.find(" checked: ") == std::string::npos) {
        EXPECT_EQ(line.substr(line.size() - 4), ": ok") << line;
        ++files;
    }
    EXPECT_GE(files, 8u) << "the sources and their results";
    EXPECT_EQ(line, std::to_string(files) + " files checked: " + std::to_string(files) + " ok, 0 damaged");
}

TEST(TestCommand, JsonAndMistakes)
{
    CScratchDir dir;
    CopyFiles(DemoDir(), dir.File("lib"), {"Demo_Kit_Small.vsmp"});
    VektoraTest::WriteFileBytes(dir.File("lib/Broken.vsmp"), {'n', 'o', 't', ' ', 'b', 'i', 'n'});
    VektoraTest::WriteFileBytes(dir.File("lib/notes.txt"), {'x'});
    // notes.txt is no sample file, so only the two .vsmp files are checked.
    const SRun r = RunCli({"test", "--json", dir.File("lib")});
    EXPECT_EQ(r.status, 1);
    const json d = json::parse(r.out);
    EXPECT_EQ(d["checked"], 2);
    EXPECT_EQ(d["ok"], 1);
    EXPECT_EQ(d["damaged"], 1);
    ASSERT_EQ(d["files"].size(), 2u);
    for (const json& f : d["files"]) {
        if (f["file"].get<std::string>().find("Broken") != std::string::npos) {
            EXPECT_EQ(f["ok"], false);
            EXPECT_EQ(f["error"], "Decode error: Unable to open input file");
        } else {
            EXPECT_EQ(f["ok"], true);
            EXPECT_FALSE(f.contains("error"));
        }
    }
    // The folder holds just the three files it was given, so test writes nothing beside them.
    EXPECT_EQ(ListFiles(dir.File("lib")), (std::vector<std::string>{"Broken.vsmp", "Demo_Kit_Small.vsmp", "notes.txt"}))
        << "nothing is written beside the files";

    // Status 2 marks a call that cannot run, with no path or a missing one. An existing folder
    // without sample files gives status 1 instead.
    EXPECT_EQ(RunCli({"test"}).status, 2);
    SRun missing = RunCli({"test", dir.File("nope")});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "vektora-cli: " + dir.File("nope") + ": No such file or folder\n");
    fs::create_directory(dir.File("empty"));
    SRun empty = RunCli({"test", dir.File("empty")});
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.err, "vektora-cli: no sample files (.vsmp, .vsmp3) to check\n");
}

} // namespace
