/*
 * Checks the Fix_ path helpers: existence tests, conversion of 8-bit text to file names, opening
 * regular files only, and recursive folder create, list and remove with guards against links and
 * short paths. It also covers renaming and removing, file times, the length comparer, and
 * CTempFolder's life cycle. W decodes UTF-8 test paths into wxString, MakeDir stops the helper on
 * a failed mkdir, and IsLink looks at a link itself rather than its target. Some tests change the
 * working directory, file modes or the process user, and restore or isolate these so later tests
 * are unaffected.
 */
#include "Brask/FileSystem/FileSystem.h"

#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <wx/filename.h>

using namespace Brask::FileSystem;
using VektoraTest::CScratchDir;
using VektoraTest::PathExists;
using VektoraTest::WriteFileBytes;

namespace {

// Decodes the bytes as UTF-8, unlike From8BitData used for the converted-name test.
wxString W(const std::string& s)
{
    return wxString::FromUTF8(s.c_str());
}

void MakeDir(const std::string& path)
{
    // Like any gtest ASSERT in a void helper, a failure returns only from the helper, not from the
    // test.
    ASSERT_EQ(::mkdir(path.c_str(), 0777), 0) << path;
}

void Touch(const std::string& path)
{
    WriteFileBytes(path, {1, 2, 3});
}

bool IsLink(const std::string& path)
{
    struct stat st;
    // lstat examines the link itself; stat would follow it.
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

} // namespace

TEST(FileSystem, ExistenceTests)
{
    CScratchDir scratch;
    MakeDir(scratch.File("d"));
    Touch(scratch.File("f.vsmp"));

    EXPECT_TRUE(Fix_DoesDirExist(W(scratch.File("d"))));
    // A trailing separator is accepted for an existing folder.
    EXPECT_TRUE(Fix_DoesDirExist(W(scratch.File("d/"))));
    EXPECT_FALSE(Fix_DoesDirExist(W(scratch.File("f.vsmp"))));
    EXPECT_FALSE(Fix_DoesDirExist(W(scratch.File("missing"))));
    EXPECT_FALSE(Fix_DoesDirExist(W(scratch.File("missing/"))));
    // Empty text is never an existing folder.
    EXPECT_FALSE(Fix_DoesDirExist(wxString()));

    EXPECT_TRUE(Fix_DoesFileExist(W(scratch.File("f.vsmp"))));
    EXPECT_FALSE(Fix_DoesFileExist(W(scratch.File("d"))));
    EXPECT_FALSE(Fix_DoesFileExist(W(scratch.File("missing"))));
}

// A path whose text holds the file name's bytes as 8-bit characters is found
// (and opened) under its converted form.
TEST(FileSystem, NameConversionFindsEightBitText)
{
    CScratchDir scratch;
    const std::string utf8Name = scratch.File("caf\xC3\xA9.vsmp");
    Touch(utf8Name);
    // Each byte becomes one character here, so the text differs from the UTF-8 decoding, as the
    // next line asserts.
    const wxString eightBit = wxString::From8BitData(utf8Name.c_str());
    ASSERT_NE(eightBit, W(utf8Name));

    EXPECT_EQ(Fix_ConvertFileName(eightBit), W(utf8Name));
    EXPECT_TRUE(Fix_DoesFileExist(eightBit));
    FILE* file = Fix_OpenFile(eightBit, "rb");
    ASSERT_NE(file, nullptr);
    std::fclose(file);

    // Text with characters beyond 8 bits is already wide and stays as it is.
    const wxString wide = W(scratch.File("\xE6\x97\xA5"));
    EXPECT_EQ(Fix_ConvertFileName(wide), wide);
}

TEST(FileSystem, OpenFileTakesRegularFilesOnly)
{
    CScratchDir scratch;
    MakeDir(scratch.File("d"));
    ASSERT_EQ(::mkfifo(scratch.File("fifo").c_str(), 0666), 0);

    EXPECT_EQ(Fix_OpenFile(W(scratch.File("d")), "rb"), nullptr);
    // A FIFO with no writer is refused instead of waited on; if it were waited on, this test would
    // not finish.
    EXPECT_EQ(Fix_OpenFile(W(scratch.File("fifo")), "rb"), nullptr); // must not block
    EXPECT_EQ(Fix_OpenFile(W(scratch.File("fifo")), "w+b"), nullptr);
    EXPECT_EQ(Fix_OpenFile(W(scratch.File("missing")), "rb"), nullptr);
    // An unknown mode string gives nullptr.
    EXPECT_EQ(Fix_OpenFile(W(scratch.File("x")), "bogus"), nullptr);

    // "w+b" creates a file that did not exist.
    FILE* file = Fix_OpenFile(W(scratch.File("new")), "w+b");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    EXPECT_TRUE(PathExists(scratch.File("new")));
}

TEST(FileSystem, CreateDirMakesMissingParentButNoTopLevelFolder)
{
    CScratchDir scratch;
    MakeDir(scratch.File("x"));

    // Only x exists, so both y and z have to be created.
    EXPECT_TRUE(Fix_CreateDir(W(scratch.File("x/y/z"))));
    EXPECT_TRUE(Fix_DoesDirExist(W(scratch.File("x/y"))));
    EXPECT_TRUE(Fix_DoesDirExist(W(scratch.File("x/y/z"))));
    EXPECT_TRUE(Fix_CreateDir(W(scratch.File("x/y/z/")))); // exists already

    // A missing top-level folder is not made on behalf of a deeper one.
    const std::string top = "/vektora-missing-" + std::to_string(::getpid());
    ASSERT_FALSE(PathExists(top));
    EXPECT_FALSE(Fix_CreateDir(W(top + "/y/z")));
    // A failed create leaves nothing half-made behind.
    EXPECT_FALSE(PathExists(top));
}

TEST(FileSystem, ListsTreeWithHiddenEntriesFolderFirst)
{
    CScratchDir scratch;
    const std::string root = scratch.File("tree");
    MakeDir(root);
    MakeDir(root + "/a");
    MakeDir(root + "/a/.hidden");
    Touch(root + "/a/.hidden/f");
    Touch(root + "/.dot");
    Touch(root + "/top");

    wxArrayString dirs;
    wxArrayString files;
    // A prior entry shows the lists are appended to, not replaced.
    dirs.Add("kept");
    Fix_GetAllDirsAndFiles(W(root), dirs, files);

    ASSERT_EQ(dirs.size(), 3u);
    EXPECT_EQ(dirs[0], "kept"); // the lists are appended to
    // Parents come before children, and hidden folders are included.
    EXPECT_EQ(dirs[1], W(root + "/a"));
    EXPECT_EQ(dirs[2], W(root + "/a/.hidden"));
    EXPECT_EQ(files.size(), 3u);
    EXPECT_NE(files.Index(W(root + "/a/.hidden/f")), wxNOT_FOUND);
    EXPECT_NE(files.Index(W(root + "/.dot")), wxNOT_FOUND);
    EXPECT_NE(files.Index(W(root + "/top")), wxNOT_FOUND);

    // A trailing separator gives the same full paths; a missing folder adds nothing.
    wxArrayString dirs2;
    wxArrayString files2;
    Fix_GetAllDirsAndFiles(W(root + "/"), dirs2, files2);
    EXPECT_EQ(files2.size(), 3u);
    EXPECT_NE(files2.Index(W(root + "/top")), wxNOT_FOUND);
    // A missing folder leaves both lists as they were.
    Fix_GetAllDirsAndFiles(W(scratch.File("missing")), dirs2, files2);
    EXPECT_EQ(files2.size(), 3u);
}

TEST(FileSystem, RemoveDirRecursiveDeletesWholeTree)
{
    CScratchDir scratch;
    const std::string root = scratch.File("tree");
    MakeDir(root);
    MakeDir(root + "/a");
    MakeDir(root + "/a/b");
    MakeDir(root + "/.h");
    Touch(root + "/a/b/f");
    Touch(root + "/.h/.g");
    Touch(root + "/top");

    EXPECT_TRUE(Fix_RemoveDirRecursive(W(root + "/")));
    EXPECT_FALSE(PathExists(root));
    // A missing folder counts as success.
    EXPECT_TRUE(Fix_RemoveDirRecursive(W(root))); // missing: nothing to do
}

TEST(FileSystem, RemoveDirRecursiveRefusesShortPaths)
{
    CScratchDir scratch;
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    // Moves into the scratch folder so the relative paths below resolve there.
    ASSERT_EQ(::chdir(scratch.Path().c_str()), 0);
    ::mkdir("abc", 0777);
    Touch(scratch.File("abc/f"));

    // Each refused path is shorter than four characters; "abc" and "ab/" both have three.
    for (const char* path : {"", "/", "abc", "ab/", "/ab"})
        EXPECT_FALSE(Fix_RemoveDirRecursive(path)) << path;
    EXPECT_TRUE(PathExists(scratch.File("abc/f")));
    EXPECT_TRUE(Fix_RemoveDirRecursive("abc/")); // four characters are enough
    EXPECT_FALSE(PathExists(scratch.File("abc")));
    // Restores the working directory for later tests.
    ASSERT_EQ(::chdir(cwd), 0);

    // A zero character would cut the path short: never acted upon.
    wxString cut = W(scratch.Path());
    // The text is the scratch path, a zero character, then "x"; cut at the zero, it would name the
    // scratch folder itself.
    cut.append(1, wxUniChar(0));
    cut += "x";
    Fix_RemoveDirRecursive(cut);
    EXPECT_TRUE(PathExists(scratch.Path()));
}

// Links inside the tree are removed as links; what they point to survives.
TEST(FileSystem, RemoveDirRecursiveNeverFollowsLinks)
{
    CScratchDir scratch;
    const std::string outside = scratch.File("outside");
    MakeDir(outside);
    Touch(outside + "/precious");
    const std::string root = scratch.File("tree");
    MakeDir(root);
    MakeDir(root + "/sub");
    ASSERT_EQ(::symlink(outside.c_str(), (root + "/sub/dirlink").c_str()), 0);
    ASSERT_EQ(::symlink((outside + "/precious").c_str(), (root + "/filelink").c_str()), 0);
    ASSERT_EQ(::symlink("..", (root + "/sub/up").c_str()), 0); // a loop
    ASSERT_EQ(::symlink("nowhere", (root + "/broken").c_str()), 0);

    wxArrayString dirs;
    wxArrayString files;
    Fix_GetAllDirsAndFiles(W(root), dirs, files);
    // Links are listed as files, not folders, so only "sub" is a folder, and the four links make
    // up the files.
    EXPECT_EQ(dirs.size(), 1u);
    EXPECT_EQ(files.size(), 4u);

    EXPECT_TRUE(Fix_RemoveDirRecursive(W(root)));
    EXPECT_FALSE(PathExists(root));
    EXPECT_TRUE(PathExists(outside + "/precious"));

    // A root that is itself a link is refused, its target left alone.
    const std::string rootLink = scratch.File("rootlink");
    ASSERT_EQ(::symlink(outside.c_str(), rootLink.c_str()), 0);
    // The root link is refused with or without a trailing separator.
    EXPECT_FALSE(Fix_RemoveDirRecursive(W(rootLink)));
    EXPECT_FALSE(Fix_RemoveDirRecursive(W(rootLink + "/")));
    EXPECT_TRUE(PathExists(outside + "/precious"));
    EXPECT_TRUE(IsLink(rootLink));
}

// A file that cannot be deleted stops the removal; files deleted before it
// stay deleted, the rest stays. Permission bits do not bind the superuser, so
// as root the removal runs in a child process with an unprivileged user id.
TEST(FileSystem, RemoveDirRecursiveStopsAtUndeletableFile)
{
    CScratchDir scratch;
    ::chmod(scratch.Path().c_str(), 0777);
    const std::string root = scratch.File("tree");
    MakeDir(root);
    for (const char* sub : {"/a", "/ro", "/z"}) {
        MakeDir(root + sub);
        Touch(root + sub + "/f");
        ::chmod((root + sub).c_str(), 0777);
    }
    Touch(root + "/top");
    ::chmod(root.c_str(), 0777);
    ::chmod((root + "/ro").c_str(), 0555); // its file cannot be unlinked

    wxArrayString dirs;
    wxArrayString files;
    Fix_GetAllDirsAndFiles(W(root), dirs, files);
    // The blocked file's position in the listing order is the point where removal has to stop.
    const int blocked = files.Index(W(root + "/ro/f"));
    ASSERT_NE(blocked, wxNOT_FOUND);

    bool removed = true;
    if (::geteuid() == 0) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group is changed first because a process that has dropped its user id can no
            // longer change its group; exit code 2 means privileges could not be dropped.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(2);
            ::_exit(Fix_RemoveDirRecursive(W(root)) ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 2)
            GTEST_SKIP() << "cannot drop privileges to test a read-only folder";
        // Exit code 1 carries a successful removal back from the child.
        removed = WEXITSTATUS(status) == 1;
    } else {
        removed = Fix_RemoveDirRecursive(W(root));
    }

    EXPECT_FALSE(removed);
    EXPECT_TRUE(PathExists(root));
    // Files before the blocked one are gone and the rest remain; for a listing a/f, ro/f, z/f,
    // top, blocked is 1, so only a/f is deleted.
    for (int i = 0; i < static_cast<int>(files.size()); ++i)
        EXPECT_EQ(PathExists(std::string(files[i].utf8_str())), i >= blocked) << files[i];
}

TEST(FileSystem, RenameReplacesTarget)
{
    CScratchDir scratch;
    WriteFileBytes(scratch.File("old"), {1});
    WriteFileBytes(scratch.File("new"), {2, 2});

    // Renaming replaces an existing target.
    EXPECT_TRUE(Fix_RenameFile(W(scratch.File("old")), W(scratch.File("new"))));
    EXPECT_FALSE(PathExists(scratch.File("old")));
    EXPECT_EQ(VektoraTest::ReadFileBytes(scratch.File("new")), std::vector<uint8_t>{1});
    EXPECT_FALSE(Fix_RenameFile(W(scratch.File("old")), W(scratch.File("other"))));

    EXPECT_TRUE(Fix_RemoveFile(W(scratch.File("new"))));
    EXPECT_FALSE(Fix_RemoveFile(W(scratch.File("new"))));
    MakeDir(scratch.File("d"));
    // RemoveFile refuses a folder, while RemoveDir removes it.
    EXPECT_FALSE(Fix_RemoveFile(W(scratch.File("d"))));
    EXPECT_TRUE(Fix_RemoveDir(W(scratch.File("d"))));
}

TEST(FileSystem, FileTimesRoundTrip)
{
    CScratchDir scratch;
    const wxString path = W(scratch.File("f"));
    Touch(scratch.File("f"));
    // The millisecond parts take part in the exact round trip.
    const wxDateTime access(1, wxDateTime::Feb, 2001, 10, 20, 30, 400);
    const wxDateTime modified(3, wxDateTime::Mar, 2003, 4, 5, 6, 789);

    EXPECT_TRUE(Fix_SetFileTimes(path, access, modified, modified));
    wxDateTime a;
    wxDateTime m;
    // A null pointer skips the time that is not wanted.
    EXPECT_TRUE(Fix_GetFileTimes(path, &a, &m, nullptr));
    EXPECT_EQ(a, access);
    EXPECT_EQ(m, modified);
    EXPECT_EQ(Fix_GetModificationTime(path), modified);

    EXPECT_FALSE(Fix_GetFileTimes(W(scratch.File("missing")), &a, nullptr, nullptr));
    // A missing file gives an invalid time.
    EXPECT_FALSE(Fix_GetModificationTime(W(scratch.File("missing"))).IsValid());
    EXPECT_FALSE(Fix_SetFileTimes(W(scratch.File("missing")), access, modified, modified));
}

TEST(FileSystem, CompareStringLengthPutsLongerFirst)
{
    // The result is the second length minus the first (4 - 2 = 2), so sorting with it puts longer
    // text first; equal lengths give 0 whatever the characters.
    EXPECT_EQ(CompareStringLength("ab", "abcd"), 2);
    EXPECT_EQ(CompareStringLength("abcd", "ab"), -2);
    EXPECT_EQ(CompareStringLength("ab", "cd"), 0);
}

TEST(FileSystem, TempFoldersAreUniqueAndRemoveThemselves)
{
    // DirName gives the form with a trailing separator, matching GetPath with
    // wxPATH_GET_SEPARATOR.
    const wxString tempDir = wxFileName::DirName(wxFileName::GetTempDir()).GetFullPath();
    // Held by pointer so it can be destroyed partway through the test.
    auto first = std::make_unique<CTempFolder>();
    CTempFolder second;

    ASSERT_FALSE(first->GetDir().empty());
    ASSERT_FALSE(second.GetDir().empty());
    EXPECT_NE(first->GetDir(), second.GetDir());
    for (const CTempFolder* folder : {first.get(), &second}) {
        EXPECT_TRUE(Fix_DoesDirExist(folder->GetDir()));
        EXPECT_EQ(wxFileName(folder->GetDir()).GetPath(wxPATH_GET_SEPARATOR), tempDir);
        struct stat st;
        ASSERT_EQ(::lstat(folder->GetDir().utf8_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u); // private to this user
    }

    // Clear empties the folder and keeps its name.
    const wxString secondDir = second.GetDir();
    Touch(std::string((secondDir + "/f").utf8_str()));
    // Clear removes the content but keeps the folder and its name.
    EXPECT_TRUE(second.Clear());
    EXPECT_EQ(second.GetDir(), secondDir);
    EXPECT_TRUE(Fix_DoesDirExist(secondDir));
    EXPECT_FALSE(Fix_DoesFileExist(secondDir + "/f"));

    // Destroying one, with content, leaves the other.
    const wxString firstDir = first->GetDir();
    ASSERT_TRUE(Fix_CreateDir(firstDir + "/sub"));
    Touch(std::string((firstDir + "/sub/f").utf8_str()));
    // Destruction removes the folder together with the nested sub-folder and file.
    first.reset();
    EXPECT_FALSE(Fix_DoesDirExist(firstDir));
    EXPECT_TRUE(Fix_DoesDirExist(secondDir));

    // A name taken meanwhile is not adopted: Create picks a new one.
    EXPECT_TRUE(second.Remove());
    Touch(std::string(secondDir.utf8_str()));
    EXPECT_TRUE(second.Create());
    EXPECT_NE(second.GetDir(), secondDir);
    EXPECT_TRUE(Fix_DoesDirExist(second.GetDir()));
    // Removes the file left under the old name.
    Fix_RemoveFile(secondDir);
}
