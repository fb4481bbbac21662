// File-system wrappers: existence tests, creating and removing folders (also
// whole trees), removing and renaming files, file times, listing a folder tree,
// and a temporary folder with a unique name that removes itself.
//
// Paths are wxStrings. A name found on disk becomes text through the file-name
// converter (wxConvFileName) and goes back to exactly the same bytes: the
// converter installed here decodes UTF-8 and keeps every other byte as a
// character of its own (see CExactFileNameConv), so no two names share a text.
// Every open, create, rename and removal uses the path's own bytes; the name
// conversion (Fix_ConvertFileName) is only a second chance for an existence
// test of a dropped path, whose text may have come through another encoding,
// and never decides which file is opened.
//
// Limits: symbolic links are never followed while a tree is listed or removed
// (a link is reported, and removed, as a file), so that a tree removal stays
// inside its tree. Paths holding a zero character are refused everywhere.
//
// Threads: the functions keep no state and may be called from any thread;
// a CTempFolder belongs to one thread.
#pragma once

#include <cstdio>
#include <string>

#include <wx/arrstr.h>
#include <wx/datetime.h>
#include <wx/dir.h>
#include <wx/strconv.h>
#include <wx/string.h>

namespace Brask {
namespace FileSystem {

// The file-name converter: UTF-8 where the bytes are UTF-8, and each other
// byte b as the character U+10FC00 + b (so are the bytes of a UTF-8 sequence
// for one of those characters), which turns back into b. Text to bytes fails
// only for characters no name can hold (surrogates, a zero inside).
class CExactFileNameConv : public wxMBConv {
public:
    static constexpr wchar_t kByteBase = 0x10FC00;

    size_t ToWChar(wchar_t* dst, size_t dstLen, const char* src, size_t srcLen = wxNO_LEN) const override;
    size_t FromWChar(char* dst, size_t dstLen, const wchar_t* src, size_t srcLen = wxNO_LEN) const override;
    wxMBConv* Clone() const override { return new CExactFileNameConv; }
};

// The converter this library installs as wxConvFileName before main runs (a
// window program's application object may install its own; names then go
// through that one both ways).
const wxMBConv& Fix_GetFileNameConv();

// The path's text read as 8-bit characters in the local character set, so that
// fn_str() yields it in the file system's name encoding. A text that has no
// 8-bit form, or that does not decode, is returned unchanged.
wxString Fix_ConvertFileName(const wxString& path);
// The form under which a file or folder exists: the path itself, else its
// converted form when that exists, else the path.
wxString Fix_GetExistingName(const wxString& path);

// The path's own bytes, as the system calls take them; empty (which every
// call rejects) when the text has no such form or holds a zero character.
std::string Fix_GetNativeName(const wxString& path);

// The bytes of the path with its folder as the system resolves it (symbolic
// links, "." and ".." followed, as far as the folders exist; a missing folder
// keeps its name under its resolved parent), and its last name as it is. Two
// paths that name the same entry of the same folder give the same bytes, so
// this tells whether two results would land in one file. Empty when the path
// has no file-system form.
std::string Fix_GetResolvedName(const wxString& path);

// Opens a regular file under its own name with a stdio mode ("rb", "w+b",
// "a+b"); null on failure. Never blocks on special files (FIFOs, devices) and
// refuses anything that is not a regular file.
FILE* Fix_OpenFile(const wxString& path, const char* mode);

bool Fix_DoesFileExist(const wxString& path);
bool Fix_DoesDirExist(const wxString& path);
// Creates the folder, and its missing parent when that parent has at least two
// folder components; a missing top-level folder is never created on the way.
bool Fix_CreateDir(const wxString& path);
bool Fix_RemoveFile(const wxString& path);
bool Fix_RemoveDir(const wxString& path);
// Deletes a folder tree. Paths under 4 characters are refused (false); a missing
// folder counts as removed (true). Stops at the first entry that cannot be
// deleted. A root that is itself a symbolic link is refused.
bool Fix_RemoveDirRecursive(const wxString& path);
// Appends every folder and file below the folder (hidden ones included) to the
// lists, a folder before anything inside it; the lists are not emptied first.
void Fix_GetAllDirsAndFiles(const wxString& path, wxArrayString& dirs, wxArrayString& files);
// Renames; an existing target is replaced atomically.
bool Fix_RenameFile(const wxString& oldPath, const wxString& newPath);
// Any out pointer may be null. "Creation" is the status-change time here.
bool Fix_GetFileTimes(const wxString& path, wxDateTime* access, wxDateTime* modification, wxDateTime* creation);
// The creation time cannot be set on this platform and is ignored; an invalid
// date leaves that time unchanged.
bool Fix_SetFileTimes(const wxString& path, const wxDateTime& access, const wxDateTime& modification,
                      const wxDateTime& creation);
// An invalid date when the time cannot be read.
wxDateTime Fix_GetModificationTime(const wxString& path);
// The same two through an open file, for files that are not to be named again
// (call it once everything is written: a later write moves the modification
// time on).
bool Fix_SetFileTimes(FILE* file, const wxDateTime& access, const wxDateTime& modification);
wxDateTime Fix_GetModificationTime(FILE* file);

// Length of b minus length of a: as a sort comparison, longer strings first.
int CompareStringLength(const wxString& a, const wxString& b);

// Collects the full paths of the files and folders a traversal visits.
class wxDirTraverserDetailed : public wxDirTraverser {
public:
    wxDirTraverserDetailed(wxArrayString& files, wxArrayString& dirs) : m_files(files), m_dirs(dirs) {}
    ~wxDirTraverserDetailed() override = default;

    wxDirTraverseResult OnFile(const wxString& filename) override;
    wxDirTraverseResult OnDir(const wxString& dirname) override;

private:
    wxArrayString& m_files;
    wxArrayString& m_dirs;
};

// A uniquely named folder inside the user's temporary folder, made private to
// this user (mode 0700) by the platform's unique-folder call, and deleted with
// everything in it when the object goes. Boolean results: true = it worked.
class CTempFolder {
public:
    CTempFolder();
    ~CTempFolder();
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;

    // Deletes the folder tree; true when that worked or there was nothing to
    // delete.
    bool Remove();
    // Makes the folder again under its name; when that is taken or fails, under
    // a new unique name. True when a folder was made.
    bool Create();
    // Empties the folder by deleting and making it again; true when it worked.
    bool Clear();
    const wxString& GetDir() const { return m_dir; }

private:
    // Creates a new unique folder and takes its path; the path stays empty when
    // the platform cannot make one.
    void GetNewTempDirName();

    wxString m_dir;
};

} // namespace FileSystem
} // namespace Brask
