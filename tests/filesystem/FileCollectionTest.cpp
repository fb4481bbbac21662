/*
 * Checks file-name parsing on CFile, CFileExtension and CFolder, then how CFileCollection is built
 * from dropped paths. Folders are walked depth-first, with sub-folders before each folder's own
 * files, and hidden entries and clutter are skipped. Duplicates are kept, and link loops add
 * nothing twice. The tests also cover iterator removal, copying, the folder and zip flags, and the
 * common folder. The helpers make nested files in a scratch folder and read the collection back
 * through its own iterator. SubFolderOrder replays the platform's directory order so that no
 * expectation assumes sorted output.
 */
#include "Brask/FileSystem/FileCollection.h"

#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <wx/dir.h>
#include <wx/log.h>

using namespace Brask::FileSystem;
using VektoraTest::CScratchDir;

namespace {

namespace fs = std::filesystem;

// Creates any missing parent folders before writing size copies of one fill byte, so a deep path
// like root + "/x/xs/deep.vsmp" needs only one call; the default of one byte gives a non-empty
// file.
void Touch(const std::string& path, size_t size = 1)
{
    fs::create_directories(fs::path(path).parent_path());
    VektoraTest::WriteFileBytes(path, std::vector<uint8_t>(size, 0x55));
}

// Goes through Begin/End and the iterator, not Get, so each result also checks iteration order.
std::vector<std::string> Paths(const CFileCollection& c)
{
    std::vector<std::string> out;
    for (auto it = c.Begin(); it != c.End(); ++it)
        out.push_back((*it).GetFullPath().ToStdString());
    return out;
}

// The platform's own enumeration order of a folder's sub-folders.
std::vector<std::string> SubFolderOrder(const std::string& folder)
{
    std::vector<std::string> names;
    wxDir dir(folder);
    wxString name;
    // wxDIR_DIRS limits the walk to directories and the empty file spec matches every name;
    // nothing is sorted.
    for (bool more = dir.GetFirst(&name, wxEmptyString, wxDIR_DIRS); more; more = dir.GetNext(&name))
        names.push_back(name.ToStdString());
    return names;
}

// S_Create and the Add overload take wxArrayString, so the test paths are converted once here.
wxArrayString Array(const std::vector<std::string>& paths)
{
    wxArrayString out;
    for (const std::string& p : paths)
        out.Add(p);
    return out;
}

} // namespace

TEST(FileCollection, FileNamesAndExtensions)
{
    // Extensions compare without regard to case.
    EXPECT_EQ(CFile("/d/A.VSMP").GetExtension(), CFileExtension("vsmp"));
    EXPECT_EQ(CFileExtension("Vsmp"), CFileExtension("vSMP"));
    // The whole extension is compared, not a prefix, so "vsmp3" does not match "vsmp".
    EXPECT_NE(CFile("/d/a.vsmp3").GetExtension(), CFileExtension("vsmp"));
    // Only the text after the last dot counts as the extension.
    EXPECT_EQ(CFile("/d/a.tar.vsmp").GetExtension(), CFileExtension("vsmp"));
    EXPECT_EQ(CFile("/d/A.VSMP").GetExtension().GetString(), "VSMP"); // stored unchanged
    // The wildcard extension is the text "*" and equals no real extension.
    EXPECT_EQ(CFileExtension::S_GetAllExtensions().GetString(), "*");
    EXPECT_NE(CFileExtension::S_GetAllExtensions(), CFileExtension("vsmp"));

    const CFile f("/d/e/a.tar.vsmp");
    EXPECT_EQ(f.GetFullPath(), "/d/e/a.tar.vsmp");
    EXPECT_EQ(f.GetFullName(), "a.tar.vsmp");
    EXPECT_EQ(f.GetName(), "a.tar");
    // A name that starts with a dot has an empty extension, and its full name is the whole name.
    const CFile hidden("/d/.DS_Store");
    EXPECT_EQ(hidden.GetExtension().GetString(), "");
    EXPECT_EQ(hidden.GetFullName(), ".DS_Store");
    EXPECT_EQ(CFile("/d/README").GetFullName(), "README");
    EXPECT_EQ(CFile().GetFullPath(), "");

    // A null C string gives an empty path instead of failing.
    EXPECT_EQ(CFolder(static_cast<const char*>(nullptr)).GetFullPath(), "");
    EXPECT_EQ(CFolder("/x/y/").GetFullPath(), "/x/y/");
}

TEST(FileCollection, FilesAndFoldersOnDisk)
{
    CScratchDir scratch;
    Touch(scratch.File("a.vsmp"), 1234);
    CFile file(scratch.File("a.vsmp"));
    EXPECT_TRUE(file.DoesExist());
    EXPECT_EQ(file.GetSizeBytes(), 1234u);

    // The copy names the same disk file, so removing through it makes the original report the file
    // as gone.
    CFile copy = file;
    EXPECT_TRUE(copy.Remove());
    EXPECT_FALSE(file.DoesExist());
    EXPECT_FALSE(VektoraTest::PathExists(scratch.File("a.vsmp")));
    {
        wxLogNull quiet; // the platform layer may log the failure
        EXPECT_FALSE(file.Remove());
    }
    // A missing file reports s_kInvalidSize, not zero.
    EXPECT_EQ(file.GetSizeBytes(), CFile::s_kInvalidSize);

    const CFolder folder(scratch.File("sub"));
    EXPECT_FALSE(folder.DoesExist());
    EXPECT_TRUE(folder.Create());
    EXPECT_TRUE(folder.DoesExist());
    EXPECT_TRUE(CFolder(scratch.Path()).DoesExist());
}

TEST(FileCollection, SubFoldersDepthFirstThenOwnFiles)
{
    CScratchDir scratch;
    // In the expected layout, x/xs/deep.vsmp is listed before x/x1.vsmp because sub-folders come
    // before own files at every depth.
    const std::string root = scratch.File("drop");
    Touch(root + "/x/xs/deep.vsmp");
    Touch(root + "/x/x1.vsmp");
    Touch(root + "/y/y1.vsmp");
    Touch(root + "/f.vsmp");
    Touch(root + "/README"); // no dot: still matched

    std::vector<std::string> expected;
    for (const std::string& sub : SubFolderOrder(root)) {
        if (sub == "x") {
            expected.push_back(root + "/x/xs/deep.vsmp");
            expected.push_back(root + "/x/x1.vsmp");
        } else {
            expected.push_back(root + "/y/y1.vsmp");
        }
    }
    // Three entries show that both x and y were seen by the platform walk.
    ASSERT_EQ(expected.size(), 3u);

    auto c = CFileCollection::S_Create(Array({root}));
    ASSERT_TRUE(c);
    const std::vector<std::string> got = Paths(*c);
    ASSERT_EQ(got.size(), 5u);
    // For example, if the platform lists y before x, the first three paths are y1, deep, x1.
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 3), expected);
    // The folder's own files come last, in the platform's order.
    EXPECT_TRUE((got[3] == root + "/f.vsmp" && got[4] == root + "/README") ||
                (got[4] == root + "/f.vsmp" && got[3] == root + "/README"));
    EXPECT_TRUE(c->IsFolder());
    EXPECT_FALSE(c->IsZip());

    // A trailing separator on the dropped folder does not double in the paths.
    auto slash = CFileCollection::S_Create(Array({root + "/"}));
    EXPECT_EQ(Paths(*slash), got);

    // Top folder only: the folder's own files.
    CFileCollection top;
    // eTopFolderOnly takes only f.vsmp and README, giving two files.
    top.AddFolder(CFolder(root), eTopFolderOnly);
    EXPECT_EQ(top.GetCnt(), 2u);
    EXPECT_TRUE(top.Contains(CFile(root + "/f.vsmp")));
    // Any other value searches sub-folders.
    CFileCollection other;
    // 7 matches no enumerator, and it still gives the recursive result.
    other.AddFolder(CFolder(root), static_cast<ESubFolderSearch>(7));
    EXPECT_EQ(Paths(other), got);
}

TEST(FileCollection, HiddenEntriesAndClutterAreSkipped)
{
    CScratchDir scratch;
    const std::string root = scratch.File("drop");
    // The clutter names differ in case (Desktop.INI, thumbs.db), so that matching is tested
    // without case; desktop.ini.vsmp survives because the whole name is compared.
    for (const char* name :
         {"._a.vsmp", "Desktop.INI", "thumbs.db", ".DS_Store", "a.vsmp", ".hidden.vsmp", "desktop.ini.vsmp"})
        Touch(root + "/" + name);
    Touch(root + "/.git/b.vsmp"); // hidden folder: not entered
    // A clutter name inside a sub-folder is skipped as well.
    Touch(root + "/sub/._c.vsmp");

    auto c = CFileCollection::S_Create(Array({root}));
    std::vector<std::string> got = Paths(*c);
    // Sorted because the order of a folder's own files comes from the platform.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{root + "/a.vsmp", root + "/desktop.ini.vsmp"}));

    // Filtering looks at the name only, never the folder part.
    CFileCollection direct;
    // Add does not filter; Filter runs afterwards and looks only at the last path part, so "._dir"
    // stays and THUMBS.DB goes whatever its case.
    direct.Add(scratch.File("._dir/x.vsmp"));
    direct.Add(scratch.File("x/THUMBS.DB"));
    direct.Filter();
    EXPECT_EQ(Paths(direct), (std::vector<std::string>{scratch.File("._dir/x.vsmp")}));
}

TEST(FileCollection, DroppedClutterStaysUntilAFolderFollows)
{
    CScratchDir scratch;
    const std::string clutter = scratch.File("._a.vsmp");
    Touch(clutter);
    Touch(scratch.File("folder/b.vsmp"));
    Touch(scratch.File("empty/.keep")); // holds only a hidden file

    // A clutter file dropped on its own is kept, while the missing path adds nothing, and the drop
    // does not count as a folder drop.
    auto alone = CFileCollection::S_Create(Array({clutter, scratch.File("missing.vsmp")}));
    EXPECT_EQ(Paths(*alone), (std::vector<std::string>{clutter}));
    EXPECT_FALSE(alone->IsFolder());

    // Once a folder is in the same drop, the directly dropped clutter file is dropped as well,
    // leaving only the folder's file.
    auto followed = CFileCollection::S_Create(Array({clutter, scratch.File("folder")}));
    EXPECT_EQ(Paths(*followed), (std::vector<std::string>{scratch.File("folder/b.vsmp")}));

    // An empty folder adds nothing but is still a folder drop.
    auto empty = CFileCollection::S_Create(Array({scratch.File("empty")}));
    EXPECT_EQ(empty->GetCnt(), 0u);
    EXPECT_TRUE(empty->IsFolder());

    // A folder path that does not exist adds nothing (it is no file either).
    CFileCollection missing;
    missing.AddFolder(CFolder(scratch.File("nowhere")), eSearchSubFolders);
    EXPECT_EQ(missing.GetCnt(), 0u);
    EXPECT_TRUE(missing.IsFolder());
}

TEST(FileCollection, DuplicatesAreKept)
{
    CScratchDir scratch;
    const std::string file = scratch.File("d/a.vsmp");
    Touch(file);
    // The same path twice gives two entries, and a folder plus a file inside it also gives that
    // file twice.
    auto twice = CFileCollection::S_Create(Array({file, file}));
    EXPECT_EQ(Paths(*twice), (std::vector<std::string>{file, file}));
    auto both = CFileCollection::S_Create(Array({scratch.File("d"), file}));
    EXPECT_EQ(Paths(*both), (std::vector<std::string>{file, file}));
}

TEST(FileCollection, UnreadableFoldersAndLinkLoops)
{
    CScratchDir scratch;
    const std::string root = scratch.File("drop");
    Touch(root + "/a.vsmp");
    Touch(root + "/locked/b.vsmp");
    // The loop link leads back to the folder being walked, and the alias leads into the locked
    // folder.
    fs::create_directory_symlink(root, root + "/loop"); // leads back to the folder being walked
    fs::create_directory_symlink(root + "/locked", root + "/alias");

    ::chmod((root + "/locked").c_str(), 0);
    auto c = CFileCollection::S_Create(Array({root}));
    ::chmod((root + "/locked").c_str(), 0755);
    const std::vector<std::string> got = Paths(*c);
    // One copy of a.vsmp shows the loop link did not walk root a second time.
    EXPECT_EQ(std::count(got.begin(), got.end(), root + "/a.vsmp"), 1);
    if (::geteuid() != 0) { // permissions do not stop the superuser
        // For other users, neither the locked folder nor its alias adds anything.
        EXPECT_EQ(got, (std::vector<std::string>{root + "/a.vsmp"}));
    }
}

TEST(FileCollection, IteratorRemoveAndRangeErrors)
{
    CFileCollection c;
    // All three Add overloads are used: text, CFile, and array.
    c.Add(wxString("/m/1.vsmp"));
    c.Add(CFile("/m/2.vsmp"));
    wxArrayString more;
    more.Add("/m/3.vsmp");
    c.Add(more);
    ASSERT_EQ(c.GetCnt(), 3u);
    EXPECT_EQ(c.Get(2).GetFullPath(), "/m/3.vsmp");
    EXPECT_THROW(c.Get(3), std::out_of_range);
    // Dereferencing End throws instead of reading past the end.
    EXPECT_THROW(*c.End(), std::out_of_range);

    CFileCollection::CIterator it = c.Begin();
    ++it;
    c.Remove(it); // the iterator now designates the file after the removed one
    EXPECT_EQ((*it).GetFullPath(), "/m/3.vsmp");
    EXPECT_EQ(c.GetCnt(), 2u);
    EXPECT_TRUE(c.Contains(CFile("/m/1.vsmp")));
    EXPECT_FALSE(c.Contains(CFile("/m/2.vsmp")));
    // Contains compares paths with case, unlike extensions.
    EXPECT_FALSE(c.Contains(CFile("/M/1.vsmp")));
    // Removing the last file leaves the iterator at End, and removing at End throws.
    c.Remove(it);
    EXPECT_EQ(it, c.End());
    EXPECT_THROW(c.Remove(it), std::out_of_range);

    wxArrayString names;
    names.Add("stale");
    // GetFileNames replaces the array's content, so "stale" is gone.
    c.GetFileNames(names);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], "/m/1.vsmp");
}

TEST(FileCollection, CopiesFlagsAndAssign)
{
    CFileCollection a;
    a.Add(wxString("/m/1.vsmp"));
    a.Add(wxString("/m/2.vsmp"));
    a.SetFolder(true);
    a.SetZip(true);

    CFileCollection b(a);
    EXPECT_EQ(Paths(b), Paths(a));
    EXPECT_TRUE(b.IsFolder());
    EXPECT_TRUE(b.IsZip());
    // Different addresses for the first file show the copy owns its own elements.
    EXPECT_NE(&b.Get(0), &a.Get(0)); // a deep copy

    CFileCollection c;
    c.Add(wxString("/old.vsmp"));
    c = a;
    EXPECT_EQ(Paths(c), Paths(a));
    EXPECT_TRUE(c.IsZip());
    // Self-assignment keeps both entries.
    c = c;
    EXPECT_EQ(c.GetCnt(), 2u);

    // Clear empties the files but leaves both flags as they were.
    c.Clear();
    EXPECT_EQ(c.GetCnt(), 0u);
    EXPECT_TRUE(c.IsFolder());
    EXPECT_TRUE(c.IsZip());

    wxArrayString paths;
    paths.Add("/n/x.vsmp");
    // Assign replaces the files and resets both flags.
    a.Assign(paths);
    EXPECT_EQ(Paths(a), (std::vector<std::string>{"/n/x.vsmp"}));
    EXPECT_FALSE(a.IsFolder());
    EXPECT_FALSE(a.IsZip());
    // Init resets the flags but keeps the files.
    b.Init();
    EXPECT_FALSE(b.IsFolder());
    EXPECT_EQ(b.GetCnt(), 2u);
}

TEST(FileCollection, CommonFolder)
{
    struct Case {
        std::vector<std::string> paths;
        const char* folder;
    };
    // Each case cuts at a separator boundary; "/a/bc" and "/a/bd" share "/a/b" as text, yet the
    // result is "/a/". A path without a trailing separator such as "/a/b" counts as a file in
    // "/a/".
    const Case cases[] = {
        {{"/a/b/c/x.vsmp", "/a/b/d/y.vsmp"}, "/a/b/"},
        {{"/a/bc/x.vsmp", "/a/bd/y.vsmp"}, "/a/"},
        {{"/a/b/x.vsmp"}, "/a/b/"},
        {{"/a/b/x.vsmp", "/a/b/x.vsmp"}, "/a/b/"},
        {{"/a/b/c/x.vsmp", "/a/b"}, "/a/"},
        {{"/a/b/x.vsmp", "/c/y.vsmp"}, "/"},
        {{"/x.vsmp"}, "/"},
    };
    for (const Case& c : cases) {
        CFileCollection col;
        col.Add(Array(c.paths));
        EXPECT_EQ(col.GetCommonFolder().GetFullPath(), c.folder) << c.paths[0];
    }
    // An empty collection has an empty common folder.
    EXPECT_EQ(CFileCollection().GetCommonFolder().GetFullPath(), "");
}
