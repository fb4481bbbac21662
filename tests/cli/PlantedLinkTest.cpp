// demo and export-wav write every file through a part file renamed into
// place: a symbolic link planted at an output name is refused, never
// followed, and a file already there (even a hard link to another) is
// replaced whole instead of being truncated in place.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CliRunner.h"
#include "CliTestSupport.h"
#include "common/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace VektoraCliTest;
using VektoraTest::CScratchDir;
using VektoraTest::ReadFileBytes;
using VektoraTest::WriteFileBytes;

const std::vector<uint8_t> kVictim = {'v', 'i', 'c', 't', 'i', 'm'};

struct SCase {
    const char* what;
    std::vector<std::string> args; // "OUT" stands for the output folder
    std::string name;              // an output name, relative to the output folder
};

// The first WAV name export-wav gives the demo's first instrument.
std::string FirstWavName()
{
    CScratchDir dir;
    const SRun r = RunCli({"export-wav", "--quiet", DemoDir() + "/" + DemoFiles().front(), dir.Path()});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> names = ListFiles(dir.Path());
    return names.empty() ? std::string() : names.front();
}

std::vector<SCase> Cases()
{
    const std::string source = DemoDir() + "/" + DemoFiles().front();
    return {
        {"demo, an instrument", {"demo", "--quiet", "OUT"}, "Demo_Kit_Small.vsmp"},
        {"demo, a WAV of the SFZ organ", {"demo", "--quiet", "OUT"}, "sfz/samples/organ_c4.wav"},
        {"demo, the SFZ file", {"demo", "--quiet", "OUT"}, "sfz/Demo_Organ_Sfz.sfz"},
        {"export-wav", {"export-wav", "--quiet", source, "OUT"}, FirstWavName()},
    };
}

std::vector<std::string> WithOut(std::vector<std::string> args, const std::string& out)
{
    for (std::string& a : args)
        if (a == "OUT")
            a = out;
    return args;
}

} // namespace

TEST(PlantedLink, AnOutputNameThatIsASymbolicLinkIsRefusedAndNotFollowed)
{
    for (const SCase& c : Cases()) {
        SCOPED_TRACE(c.what);
        CScratchDir dir;
        const std::string victim = dir.File("victim");
        WriteFileBytes(victim, kVictim);
        const std::string out = dir.File("out");
        const std::string planted = out + "/" + c.name;
        fs::create_directories(fs::path(planted).parent_path());
        fs::create_symlink(victim, planted);

        const SRun r = RunCli(WithOut(c.args, out));
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(Contains(r.err, "vektora-cli: " + planted + ": the target is a symbolic link: not written\n"))
            << r.err;
        EXPECT_EQ(ReadFileBytes(victim), kVictim);
        EXPECT_TRUE(fs::is_symlink(planted));
        for (const auto& entry : fs::recursive_directory_iterator(out))
            EXPECT_NE(entry.path().filename().string()[0], '.') << "a part file stays: " << entry.path();
    }
}

TEST(PlantedLink, AnExistingOutputIsReplacedWholeNeverTruncatedInPlace)
{
    for (const SCase& c : Cases()) {
        SCOPED_TRACE(c.what);
        CScratchDir dir;
        const std::string victim = dir.File("victim");
        WriteFileBytes(victim, kVictim);
        const std::string out = dir.File("out");
        const std::string existing = out + "/" + c.name;
        fs::create_directories(fs::path(existing).parent_path());
        fs::create_hard_link(victim, existing); // one file under two names

        const SRun r = RunCli(WithOut(c.args, out));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(ReadFileBytes(victim), kVictim);
        EXPECT_NE(ReadFileBytes(existing), kVictim);
        EXPECT_EQ(fs::hard_link_count(victim), 1u);
    }
}
