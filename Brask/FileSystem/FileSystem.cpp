#include "Brask/FileSystem/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <cwchar>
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

// Length of the UTF-8 sequence at p (of at most n bytes) and its code point;
// 0 when the bytes there are not a well-formed sequence (overlong forms,
// surrogates and values past U+10FFFF included).
size_t DecodeUtf8(const unsigned char* p, size_t n, uint32_t& cp)
{
    const unsigned char b = p[0];
    if (b < 0x80) {
        cp = b;
        return 1;
    }
    size_t len;
    unsigned char lo = 0x80, hi = 0xBF; // range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        cp = b & 0x0F;
        if (b == 0xE0)
            lo = 0xA0;
        else if (b == 0xED)
            hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        cp = b & 0x07;
        if (b == 0xF0)
            lo = 0x90;
        else if (b == 0xF4)
            hi = 0x8F;
    } else {
        return 0;
    }
    if (n < len || p[1] < lo || p[1] > hi)
        return 0;
    for (size_t i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    return len;
}

bool IsByteChar(uint32_t c)
{
    const uint32_t base = static_cast<uint32_t>(CExactFileNameConv::kByteBase);
    return c >= base && c <= base + 0xFF;
}

// Never destroyed: the library may still convert names while static objects
// are being destroyed at exit.
CExactFileNameConv& FileNameConv()
{
    static CExactFileNameConv* const s_conv = new CExactFileNameConv;
    return *s_conv;
}

// Before main: every name the program reads from the system or hands to it
// goes through this converter from the start (the command line included).
const bool s_fileNameConvInstalled = [] {
    wxConvFileName = &FileNameConv();
    return true;
}();

} // namespace

static_assert(sizeof(wchar_t) == 4, "one wchar_t per code point");

size_t CExactFileNameConv::ToWChar(wchar_t* dst, size_t dstLen, const char* src, size_t srcLen) const
{
    if (!src)
        return wxCONV_FAILED;
    const size_t n = srcLen == wxNO_LEN ? std::strlen(src) + 1 : srcLen;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(src);
    size_t out = 0;
    auto put = [&](uint32_t c) {
        if (dst && out < dstLen)
            dst[out] = static_cast<wchar_t>(c);
        ++out;
    };
    for (size_t i = 0; i < n;) {
        uint32_t cp = 0;
        const size_t len = DecodeUtf8(p + i, n - i, cp);
        if (len != 0 && !IsByteChar(cp)) {
            put(cp);
            i += len;
        } else {
            // A byte that is not UTF-8 stands for itself; so do the bytes of a
            // sequence for one of the byte characters, so that no two names
            // give the same text.
            const size_t bytes = len != 0 ? len : 1;
            for (size_t k = 0; k < bytes; ++k)
                put(static_cast<uint32_t>(kByteBase) + p[i + k]);
            i += bytes;
        }
    }
    if (dst && out > dstLen)
        return wxCONV_FAILED;
    return out;
}

size_t CExactFileNameConv::FromWChar(char* dst, size_t dstLen, const wchar_t* src, size_t srcLen) const
{
    if (!src)
        return wxCONV_FAILED;
    const size_t n = srcLen == wxNO_LEN ? std::wcslen(src) + 1 : srcLen;
    size_t out = 0;
    auto put = [&](uint32_t byte) {
        if (dst && out < dstLen)
            dst[out] = static_cast<char>(byte);
        ++out;
    };
    for (size_t i = 0; i < n; ++i) {
        const uint32_t c = static_cast<uint32_t>(src[i]);
        if (IsByteChar(c)) {
            put(c - static_cast<uint32_t>(kByteBase));
        } else if (c < 0x80) {
            put(c);
        } else if (c < 0x800) {
            put(0xC0 | (c >> 6));
            put(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            if (c >= 0xD800 && c <= 0xDFFF)
                return wxCONV_FAILED; // no name holds a lone surrogate
            put(0xE0 | (c >> 12));
            put(0x80 | ((c >> 6) & 0x3F));
            put(0x80 | (c & 0x3F));
        } else if (c <= 0x10FFFF) {
            put(0xF0 | (c >> 18));
            put(0x80 | ((c >> 12) & 0x3F));
            put(0x80 | ((c >> 6) & 0x3F));
            put(0x80 | (c & 0x3F));
        } else {
            return wxCONV_FAILED;
        }
    }
    if (dst && out > dstLen)
        return wxCONV_FAILED;
    return out;
}

const wxMBConv& Fix_GetFileNameConv()
{
    return FileNameConv();
}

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

wxString Fix_GetExistingName(const wxString& path)
{
    struct stat st;
    if (StatOf(path, st))
        return path;
    const wxString converted = Fix_ConvertFileName(path);
    return StatOf(converted, st) ? converted : path;
}

std::string Fix_GetNativeName(const wxString& path)
{
    return NativeName(path);
}

namespace {

// The folder's bytes as the system resolves it; a missing folder keeps its
// name under its resolved parent. A relative folder starts at the working folder.
std::string ResolveFolder(const std::string& folder)
{
    const std::string name = folder.empty() ? std::string(".") : folder;
    if (char* real = ::realpath(name.c_str(), nullptr)) {
        std::string resolved(real);
        std::free(real);
        return resolved;
    }
    if (name == ".")
        return name; // the working folder is gone: nothing to resolve against
    const size_t last = folder.find_last_of('/');
    if (last == std::string::npos)
        return ResolveFolder(".") + "/" + folder;
    if (last == 0)
        return folder; // a missing top-level folder is its own name
    const std::string parent = ResolveFolder(folder.substr(0, last));
    return (parent == "/" ? std::string() : parent) + folder.substr(last);
}

} // namespace

std::string Fix_GetResolvedName(const wxString& path)
{
    std::string name = NativeName(path);
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    if (name.empty())
        return std::string();
    const size_t last = name.find_last_of('/');
    if (last == std::string::npos)
        return ResolveFolder(std::string()) + "/" + name;
    const std::string folder = last == 0 ? std::string("/") : ResolveFolder(name.substr(0, last));
    return (folder == "/" ? std::string() : folder) + name.substr(last);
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
    const std::string name = NativeName(path);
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
    // The folder under its own name: a folder that exists only under the
    // converted name would not take the files made under this one.
    if (IsDir(WithTrailingSeparator(path)))
        return true;

    wxFileName parent(WithTrailingSeparator(path));
    if (parent.GetDirCount() > 0) {
        parent.RemoveLastDir();
        // A missing top-level folder is never made on behalf of a deeper one.
        if (parent.GetDirCount() >= 2 && !IsDir(parent.GetFullPath()))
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
    const std::string from = NativeName(oldPath);
    const std::string to = NativeName(newPath);
    return !from.empty() && !to.empty() && ::rename(from.c_str(), to.c_str()) == 0;
}

bool Fix_GetFileTimes(const wxString& path, wxDateTime* access, wxDateTime* modification, wxDateTime* creation)
{
    struct stat st;
    if (!StatOf(path, st))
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
