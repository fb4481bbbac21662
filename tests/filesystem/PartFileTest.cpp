// Part files: made exclusively beside their target, written, read and synced
// through their own descriptor, and put in place only while their name still
// holds them.
#include "Brask/FileSystem/PartFile.h"

#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using Brask::FileSystem::CPartFile;
using VektoraTest::CScratchDir;
using VektoraTest::PathExists;
using VektoraTest::ReadFileBytes;
using VektoraTest::WriteFileBytes;

namespace {

namespace fs = std::filesystem;

wxString W(const std::string& s)
{
    return wxString::FromUTF8(s.c_str());
}

std::string S(const wxString& s)
{
    return s.utf8_string();
}

// The bytes a text stands for as a file name.
std::string Bytes(const wxString& s)
{
    const wxScopedCharBuffer bytes = s.fn_str();
    return std::string(bytes.data(), bytes.length());
}

void Write(const CPartFile& part, const std::string& text)
{
    FILE* file = part.OpenForWriting();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), file), text.size());
    ASSERT_EQ(std::fclose(file), 0);
}

std::string ReadThrough(const CPartFile& part)
{
    FILE* file = part.OpenForReading();
    if (!file)
        return "<none>";
    std::string text;
    for (int c; (c = std::fgetc(file)) != EOF;)
        text.push_back(static_cast<char>(c));
    std::fclose(file);
    return text;
}

std::vector<std::string> List(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    return names;
}

} // namespace

TEST(PartFile, IsMadeBesideItsTargetAndReplacesItWhenCommitted)
{
    CScratchDir dir;
    const std::string target = dir.File("Grand.vsmp3");
    WriteFileBytes(target, {'o', 'l', 'd'});
    CPartFile part(W(target));
    ASSERT_TRUE(part.IsOpen());
    const fs::path partPath(S(part.GetPath()));
    EXPECT_EQ(partPath.parent_path(), fs::path(dir.Path()));
    EXPECT_EQ(partPath.filename().string().rfind(".Grand.vsmp3.", 0), 0u) << partPath;
    EXPECT_EQ(partPath.filename().string().size(), std::string(".Grand.vsmp3.").size() + 6);

    Write(part, "new bytes");
    EXPECT_EQ(ReadThrough(part), "new bytes");
    EXPECT_EQ(ReadThrough(part), "new bytes") << "every reader starts at the beginning";
    EXPECT_EQ(ReadFileBytes(target), (std::vector<uint8_t>{'o', 'l', 'd'})) << "the target is untouched until then";
    EXPECT_TRUE(part.Sync());
    EXPECT_TRUE(part.Commit());
    EXPECT_FALSE(part.IsOpen());
    EXPECT_EQ(ReadFileBytes(target), (std::vector<uint8_t>{'n', 'e', 'w', ' ', 'b', 'y', 't', 'e', 's'}));
    EXPECT_EQ(List(dir.Path()), std::vector<std::string>{"Grand.vsmp3"});
}

// A part file is made, put in place and removed under the exact bytes of its
// target's folder and name, never under a look-alike that a conversion of its
// text would give (the folder "\xC3\x82\xC2\xA9" is the text "Â©", whose
// characters taken as bytes are the UTF-8 form of "©", the folder "\xC2\xA9").
TEST(PartFile, UsesTheExactBytesOfItsTargetsFolderAndName)
{
    CScratchDir dir;
    const std::string name = "\xC3\x82\xC2\xA9.vsmp3";
    const std::vector<std::string> folders = {"\xC2\xA9", "\xC3\x82\xC2\xA9", "\xA9"};
    for (const std::string& folder : folders)
        fs::create_directories(dir.File(folder));
    for (size_t i = 0; i < folders.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string target = dir.File(folders[i] + "/" + name);
        for (const bool commit : {false, true}) {
            CPartFile part(VektoraTest::PathText(target));
            ASSERT_TRUE(part.IsOpen());
            const fs::path made(Bytes(part.GetPath()));
            EXPECT_EQ(made.parent_path(), fs::path(dir.File(folders[i])));
            EXPECT_EQ(made.filename().string().rfind("." + name + ".", 0), 0u);
            EXPECT_TRUE(PathExists(made.string()));
            Write(part, folders[i]);
            if (commit)
                EXPECT_TRUE(part.Commit());
            else
                part.Discard();
            EXPECT_FALSE(PathExists(made.string()));
        }
        EXPECT_EQ(ReadFileBytes(target), std::vector<uint8_t>(folders[i].begin(), folders[i].end()));
    }
    for (const std::string& folder : folders)
        EXPECT_EQ(List(dir.File(folder)), std::vector<std::string>{name}) << "nothing under another folder's name";
}

TEST(PartFile, IsRemovedUnlessCommitted)
{
    CScratchDir dir;
    std::string name;
    {
        CPartFile part(W(dir.File("a.vsmp3")));
        ASSERT_TRUE(part.IsOpen());
        name = S(part.GetPath());
        Write(part, "x");
        EXPECT_TRUE(PathExists(name));
    }
    EXPECT_FALSE(PathExists(name));
    EXPECT_TRUE(List(dir.Path()).empty());

    // Two part files of one target never share a name.
    CPartFile first(W(dir.File("a.vsmp3")));
    CPartFile second(W(dir.File("a.vsmp3")));
    EXPECT_NE(first.GetPath(), second.GetPath());
}

TEST(PartFile, AFolderThatTakesNoFileGivesNone)
{
    CScratchDir dir;
    CPartFile missing(W(dir.File("no/such/folder/a.vsmp3")));
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_TRUE(missing.GetPath().empty());
    EXPECT_EQ(missing.OpenForReading(), nullptr);
    EXPECT_FALSE(missing.Commit());

    if (::geteuid() == 0)
        return; // root writes into read-only folders
    fs::create_directories(dir.File("locked"));
    ::chmod(dir.File("locked").c_str(), 0555);
    CPartFile locked(W(dir.File("locked/a.vsmp3")));
    EXPECT_FALSE(locked.IsOpen());
    ::chmod(dir.File("locked").c_str(), 0755);
}

// Something put under the part file's name after it was made - a link to
// another file, another file - is never written through, never renamed over
// the target and never removed.
TEST(PartFile, ANameTakenOverIsNeitherPutInPlaceNorRemoved)
{
    CScratchDir dir;
    const std::string target = dir.File("Grand.vsmp3");
    const std::string victim = dir.File("victim");
    WriteFileBytes(target, {'o', 'l', 'd'});
    WriteFileBytes(victim, {'v'});
    for (const bool link : {true, false}) {
        SCOPED_TRACE(link);
        CPartFile part(W(target));
        ASSERT_TRUE(part.IsOpen());
        const std::string name = S(part.GetPath());
        ASSERT_EQ(::unlink(name.c_str()), 0);
        if (link)
            ASSERT_EQ(::symlink(victim.c_str(), name.c_str()), 0);
        else
            WriteFileBytes(name, {'o', 't', 'h', 'e', 'r'});
        Write(part, "written");
        EXPECT_EQ(ReadThrough(part), "written") << "the file made, not what the name holds now";
        EXPECT_FALSE(part.Commit());
        EXPECT_EQ(ReadFileBytes(target), (std::vector<uint8_t>{'o', 'l', 'd'}));
        EXPECT_EQ(ReadFileBytes(victim), std::vector<uint8_t>{'v'});
        struct stat st;
        EXPECT_EQ(::lstat(name.c_str(), &st), 0) << "what took the name stays";
        ::unlink(name.c_str());
    }
}

TEST(PartFile, TheSignalHandlersRemovalTakesEveryOpenPartFileAndNothingElse)
{
    CScratchDir dir;
    WriteFileBytes(dir.File("a.vsmp3"), {'o', 'l', 'd'});
    CPartFile committed(W(dir.File("b.vsmp3")));
    Write(committed, "b");
    ASSERT_TRUE(committed.Commit());
    CPartFile discarded(W(dir.File("c.vsmp3")));
    const std::string discardedName = S(discarded.GetPath());
    discarded.Discard();
    WriteFileBytes(discardedName, {'n', 'e', 'w'}); // someone else's file under the old name

    CPartFile first(W(dir.File("a.vsmp3")));
    CPartFile second(W(dir.File("d.vsmp3")));
    Write(first, "first");
    CPartFile::S_RemoveAllFromSignalHandler();
    EXPECT_FALSE(PathExists(S(first.GetPath())));
    EXPECT_FALSE(PathExists(S(second.GetPath())));
    // Committed and discarded part files are out of the registry: the results,
    // the earlier target and a file now under a discarded name stay.
    EXPECT_EQ(ReadFileBytes(dir.File("a.vsmp3")), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(ReadFileBytes(dir.File("b.vsmp3")), (std::vector<uint8_t>{'b'}));
    EXPECT_TRUE(PathExists(discardedName));
    // A part file whose name is gone cannot be put in place.
    EXPECT_FALSE(first.Commit());
    EXPECT_EQ(ReadFileBytes(dir.File("a.vsmp3")), (std::vector<uint8_t>{'o', 'l', 'd'}));
}
