// vektora-cli demo, end to end: the files a newcomer gets, readable as formats
// 1 and 2 by the program's own reader.
#include <string>

#include <gtest/gtest.h>

#include "CliRunner.h"
#include "CliTestSupport.h"
#include "cli/DemoInstruments.h"
#include "cli/CodecAccess.h"
#include "common/TestSupport.h"

namespace {

using namespace VektoraCliTest;
using VektoraTest::CScratchDir;

TEST(Demo, WritesTheSetIntoANewFolderAndListsIt)
{
    CScratchDir dir;
    const std::string target = dir.File("new/demo");
    // The parent folder "new" does not exist yet, so demo must create every folder on the way.
    const SRun r = RunCli({"demo", target});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto set = VektoraCli::MakeDemoInstruments();
    ASSERT_EQ(ListFiles(target).size(), set.size());
    for (const auto& in : set) {
        // Each file is named after its instrument's fileName and must appear on its own line in
        // stdout.
        const std::string path = target + "/" + in.fileName.ToStdString();
        EXPECT_TRUE(Contains(r.out, path + "\n"));
        VektoraCli::SDecodedInstrument got;
        wxString error;
        ASSERT_TRUE(VektoraCli::ReadInstrument(path, got, error)) << path << ": " << error;
        EXPECT_EQ(got.codec.format, in.codec.format);
        ASSERT_EQ(got.strokes.size(), in.strokes.size());
        // The demo's samples come back exactly.
        for (size_t i = 0; i < in.strokes.size(); ++i) {
            // Samples are compared by interleaved index up to GetEnd, so both the length and every
            // value must match.
            const auto& want = *in.strokes[i].samples;
            const auto& have = *got.strokes[i].samples;
            ASSERT_EQ(have.GetEnd(), want.GetEnd());
            for (int k = 0; k < want.GetEnd(); ++k)
                ASSERT_EQ(have[static_cast<unsigned>(k)], want[static_cast<unsigned>(k)])
                    << path << " " << i << " " << k;
        }
    }
}

TEST(Demo, UsageAndAnUnwritableFolder)
{
    // A missing folder and a surplus argument are usage errors with exit 2.
    EXPECT_EQ(RunCli({"demo"}).status, 2);
    EXPECT_EQ(RunCli({"demo", "a", "b"}).status, 2);
    // /proc does not allow new folders, so creating the target fails with exit 1 and the folder's
    // path in the message.
    const SRun r = RunCli({"demo", "/proc/no-such-place/demo"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vektora-cli: /proc/no-such-place/demo: Unable to create folder '/proc/no-such-place/demo'\n");
}

} // namespace
