#include "Brask/FileSystem/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/strconv.h>

namespace Brask {
namespace FileSystem {

namespace {

// The path in the file system's name encoding, as the system calls take it.
// Empty (which every call rejects) when the text has no such form or holds a
// zero character, which would silently cut the path short.
std::string NativeName(const wxString& path)
{
    const wxScopedCharBuffer bytes = path.fn_str();
    if (!bytes.data())
        return std::string();
    std::string name(bytes.data(), bytes.length());
    if (name.find('\0') != std::string::npos || path.find(wxUniChar(0)) != wxString::npos)
        return std::string();
    return name;
}

bool StatOf(const wxString& path, struct stat& st)
{
    const std::string name = NativeName(path);
    return !name.empty() && ::stat(name.c_str(), &st) == 0;
}

bool IsDir(const wxString& path)
{
    struct stat st;
    return StatOf(path, st) && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const wxString& path)
{
    struct stat st;
    return StatOf(path, st) && S_ISREG(st.st_mode);
}

wxString WithTrailingSeparator(const wxString& path)
{
    if (path.empty() || path.Last() == wxFILE_SEP_PATH)
        return path;
    return path + wxFILE_SEP_PATH;
}

wxDateTime FromTimespec(const struct timespec& ts)
{
    const wxLongLong ms = wxLongLong(static_cast<wxLongLong_t>(ts.tv_sec)) * 1000 + ts.tv_nsec / 1000000;
    return wxDateTime(ms);
}

struct timespec ToTimespec(const wxDateTime& date)
{
    struct timespec ts;
    if (!date.IsValid()) {
        ts.tv_sec = 0;
        ts.tv_nsec = UTIME_OMIT;
        return ts;
    }
    const wxLongLong_t ms = date.GetValue().GetValue();
    wxLongLong_t sec = ms / 1000;
    wxLongLong_t rest = ms % 1000;
    if (rest < 0) { // times before 1970: keep tv_nsec in [0, 1e9)
        rest += 1000;
        --sec;
    }
    ts.tv_sec = static_cast<time_t>(sec);
    ts.tv_nsec = static_cast<long>(rest * 1000000);
    return ts;
}

} // namespace

wxString Fix_ConvertFileName(const wxString& path)
{
    const wxScopedCharBuffer bytes = path.To8BitData();
    if (!bytes.data() || (bytes.length() == 0 && !path.empty()))
        return path; // characters beyond 8 bits: the text is already wide
    const wxString wide(bytes.data(), wxConvLocal, bytes.length());
    if (wide.empty() && !path.empty())
        return path; // not valid in the local character set
    return wide;
}

FILE* Fix_OpenFile(const wxString& path, const char* mode)
{
    if (!mode)
        return nullptr;
    int flags = 0;
    const std::string m(mode);
    const bool plus = m.find('+') != std::string::npos;
    switch (m.empty() ? '\0' : m[0]) {
    case 'r': flags = plus ? O_RDWR : O_RDONLY; break;
    case 'w': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
    case 'a': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: return nullptr;
    }
    const std::string name = NativeName(Fix_ConvertFileName(path));
    if (name.empty())
        return nullptr;
    // O_NONBLOCK so that a FIFO cannot stall the open; only regular files pass.
    const int fd = ::open(name.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0)
        ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    FILE* file = ::fdopen(fd, mode);
    if (!file)
        ::close(fd);
    return file;
}

bool Fix_DoesFileExist(const wxString& path)
{
    return IsRegularFile(path) || IsRegularFile(Fix_ConvertFileName(path));
}

bool Fix_DoesDirExist(const wxString& path)
{
    if (path.empty())
        return false;
    const wxString dir = WithTrailingSeparator(path);
    return IsDir(dir) || IsDir(Fix_ConvertFileName(dir));
}

bool Fix_CreateDir(const wxString& path)
{
    if (Fix_DoesDirExist(path))
        return true;

    wxFileName parent(WithTrailingSeparator(path));
    if (parent.GetDirCount() > 0) {
        parent.RemoveLastDir();
        // A missing top-level folder is never made on behalf of a deeper one.
        if (parent.GetDirCount() >= 2 && !Fix_DoesDirExist(parent.GetFullPath()))
            Fix_CreateDir(parent.GetFullPath());
    }

    const std::string name = NativeName(path);
    return !name.empty() && ::mkdir(name.c_str(), 0777) == 0;
}

bool Fix_RemoveFile(const wxString& path)
{
    const std::string name = NativeName(path);
    return !name.empty() && ::unlink(name.c_str()) == 0;
}

bool Fix_RemoveDir(const wxString& path)
{
    const std::string name = NativeName(path);
    return !name.empty() && ::rmdir(name.c_str()) == 0;
}

bool Fix_RemoveDirRecursive(const wxString& path)
{
    if (path.length() < 4)
        return false;
    if (!Fix_DoesDirExist(path))
        return true;

    // Work on the form of the path under which the folder exists.
    wxString root = IsDir(WithTrailingSeparator(path)) ? path : Fix_ConvertFileName(path);
    while (root.length() > 1 && root.Last() == wxFILE_SEP_PATH)
        root.RemoveLast();

    // The root must be a real folder: listing "through" a link would delete the
    // contents of the link's target, which lie outside the tree.
    struct stat st;
    const std::string rootName = NativeName(root);
    if (rootName.empty() || ::lstat(rootName.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;

    wxArrayString dirs;
    wxArrayString files;
    Fix_GetAllDirsAndFiles(root, dirs, files);

    // Links below the root were listed as files: unlinking removes the link only.
    for (const wxString& file : files)
        if (!Fix_RemoveFile(file))
            return false;

    std::vector<wxString> ordered(dirs.begin(), dirs.end());
    std::sort(ordered.begin(), ordered.end(),
              [](const wxString& a, const wxString& b) { return CompareStringLength(a, b) < 0; });
    for (const wxString& dir : ordered)
        if (!Fix_RemoveDir(dir))
            return false;

    return Fix_RemoveDir(root);
}

void Fix_GetAllDirsAndFiles(const wxString& path, wxArrayString& dirs, wxArrayString& files)
{
    if (!Fix_DoesDirExist(path))
        return;
    const wxString root = IsDir(WithTrailingSeparator(path)) ? path : Fix_ConvertFileName(path);

    wxLogNull quiet; // unreadable sub-folders are skipped, not reported
    wxDir dir(root);
    if (!dir.IsOpened())
        return;
    wxDirTraverserDetailed traverser(files, dirs);
    // Links are not followed: a link to a folder above would never end, and a
    // link must never lead a removal out of its tree.
    dir.Traverse(traverser, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN | wxDIR_NO_FOLLOW);
}

bool Fix_RenameFile(const wxString& oldPath, const wxString& newPath)
{
    const std::string from = NativeName(Fix_ConvertFileName(oldPath));
    const std::string to = NativeName(Fix_ConvertFileName(newPath));
    return !from.empty() && !to.empty() && ::rename(from.c_str(), to.c_str()) == 0;
}

bool Fix_GetFileTimes(const wxString& path, wxDateTime* access, wxDateTime* modification, wxDateTime* creation)
{
    struct stat st;
    if (!StatOf(Fix_ConvertFileName(path), st))
        return false;
    if (access)
        *access = FromTimespec(st.st_atim);
    if (modification)
        *modification = FromTimespec(st.st_mtim);
    if (creation)
        *creation = FromTimespec(st.st_ctim);
    return true;
}

bool Fix_SetFileTimes(const wxString& path, const wxDateTime& access, const wxDateTime& modification,
                      const wxDateTime& /*creation*/)
{
    const std::string name = NativeName(path);
    if (name.empty())
        return false;
    const struct timespec times[2] = {ToTimespec(access), ToTimespec(modification)};
    return ::utimensat(AT_FDCWD, name.c_str(), times, 0) == 0;
}

wxDateTime Fix_GetModificationTime(const wxString& path)
{
    struct stat st;
    if (!StatOf(path, st))
        return wxDateTime();
    return FromTimespec(st.st_mtim);
}

bool Fix_SetFileTimes(FILE* file, const wxDateTime& access, const wxDateTime& modification)
{
    if (!file)
        return false;
    const struct timespec times[2] = {ToTimespec(access), ToTimespec(modification)};
    return ::futimens(::fileno(file), times) == 0;
}

wxDateTime Fix_GetModificationTime(FILE* file)
{
    struct stat st;
    if (!file || ::fstat(::fileno(file), &st) != 0)
        return wxDateTime();
    return FromTimespec(st.st_mtim);
}

int CompareStringLength(const wxString& a, const wxString& b)
{
    return static_cast<int>(b.length()) - static_cast<int>(a.length());
}

wxDirTraverseResult wxDirTraverserDetailed::OnFile(const wxString& filename)
{
    m_files.Add(filename);
    return wxDIR_CONTINUE;
}

wxDirTraverseResult wxDirTraverserDetailed::OnDir(const wxString& dirname)
{
    m_dirs.Add(dirname);
    return wxDIR_CONTINUE;
}

CTempFolder::CTempFolder()
{
    // The unique-folder call creates the folder itself, empty and private, so
    // there is no moment at which another process could take the name.
    GetNewTempDirName();
}

CTempFolder::~CTempFolder()
{
    Remove();
}

void CTempFolder::GetNewTempDirName()
{
    m_dir.clear();
    const wxString prefix = WithTrailingSeparator(wxFileName::GetTempDir());
    std::string pattern = NativeName(prefix);
    if (pattern.empty())
        return;
    pattern += "XXXXXX";
    if (!::mkdtemp(&pattern[0]))
        return;
    m_dir = wxString(pattern.c_str(), *wxConvFileName);
    if (m_dir.empty()) // cannot be named in the program's text: give it up
        ::rmdir(pattern.c_str());
}

bool CTempFolder::Remove()
{
    if (!Fix_DoesDirExist(m_dir))
        return true;
    return Fix_RemoveDirRecursive(m_dir);
}

bool CTempFolder::Create()
{
    // Exclusive creation: a name that something else took meanwhile (a file, a
    // link) is never adopted; a fresh unique folder is made instead.
    const std::string name = NativeName(m_dir);
    if (!name.empty() && ::mkdir(name.c_str(), 0700) == 0)
        return true;
    GetNewTempDirName();
    return !m_dir.empty();
}

bool CTempFolder::Clear()
{
    Remove();
    return Create();
}

} // namespace FileSystem
} // namespace Brask
