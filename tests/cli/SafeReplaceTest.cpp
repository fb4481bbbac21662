// A new file replaces its target whole or not at all: nothing of it is left
// after a failed step, a link is never written through, and the temporary
// file's folder goes with it.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "CliTestSupport.h"
#include "ImportTestSupport.h"
#include "cli/SafeReplace.h"
#include "common/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using VektoraCli::ReplaceFileSafely;
using VektoraTest::CScratchDir;

// Every entry of a folder, hidden ones included.
std::vector<std::string> Entries(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string Contents(const std::string& path)
{
    const auto bytes = VektoraTest::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

wxString Writes(const std::string& text, const wxString& temporary)
{
    VektoraCliTest::WriteText(temporary.utf8_string(), text);
    return wxString();
}

TEST(SafeReplace, ReplacesWholeOrLeavesTheTargetAsItWas)
{
    CScratchDir dir;
    const std::string target = dir.File("out.vsmp3");
    VektoraCliTest::WriteText(target, "old");
    const auto never = [] { return false; };
    const auto write = [](const wxString& t) { return Writes("new", t); };

    // Each failing step: the old file stays, nothing else is left.
    EXPECT_EQ(ReplaceFileSafely(
                  target, [](const wxString&) { return wxString("cannot write"); }, nullptr, never),
              "cannot write");
    EXPECT_EQ(ReplaceFileSafely(
                  target, write, [](const wxString&) { return wxString("Verify error: x"); }, never),
              "Verify error: x");
    EXPECT_EQ(ReplaceFileSafely(target, write, nullptr, [] { return true; }), "interrupted");
    EXPECT_EQ(Contents(target), "old");
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"out.vsmp3"});

    // The check sees the complete new file under its temporary name.
    std::string seen;
    EXPECT_EQ(ReplaceFileSafely(
                  target, write,
                  [&](const wxString& t) {
                      seen = Contents(t.utf8_string());
                      return wxString();
                  },
                  never),
              "");
    EXPECT_EQ(seen, "new");
    EXPECT_EQ(Contents(target), "new");
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"out.vsmp3"});

    // A missing folder is made.
    EXPECT_EQ(ReplaceFileSafely(dir.File("sub/new.vsmp3"), write, nullptr, never), "");
    EXPECT_EQ(Contents(dir.File("sub/new.vsmp3")), "new");
}

TEST(SafeReplace, ALinkOrAFolderAtTheTargetIsRefused)
{
    CScratchDir dir;
    VektoraCliTest::WriteText(dir.File("victim"), "keep");
    ASSERT_EQ(::symlink(dir.File("victim").c_str(), dir.File("link.vsmp3").c_str()), 0);
    ASSERT_EQ(::symlink(dir.File("nowhere").c_str(), dir.File("dangling.vsmp3").c_str()), 0);
    fs::create_directory(dir.File("folder.vsmp3"));
    const auto write = [](const wxString& t) { return Writes("new", t); };
    const auto never = [] { return false; };
    EXPECT_EQ(ReplaceFileSafely(dir.File("link.vsmp3"), write, nullptr, never),
              "is a symbolic link: give the result a name of its own");
    EXPECT_EQ(ReplaceFileSafely(dir.File("dangling.vsmp3"), write, nullptr, never),
              "is a symbolic link: give the result a name of its own");
    EXPECT_EQ(ReplaceFileSafely(dir.File("folder.vsmp3"), write, nullptr, never), "is a folder");
    EXPECT_EQ(Contents(dir.File("victim")), "keep");
    EXPECT_TRUE(fs::is_symlink(dir.File("link.vsmp3")));
    EXPECT_FALSE(fs::exists(dir.File("nowhere")));
    EXPECT_EQ(Entries(dir.Path()),
              (std::vector<std::string>{"dangling.vsmp3", "folder.vsmp3", "link.vsmp3", "victim"}));
}

} // namespace
