#include "cli/SafeReplace.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/filename.h>

#include "Brask/FileSystem/FileSystem.h"

namespace VektoraCli {

namespace {

using Brask::FileSystem::Fix_ConvertFileName;

// The file-system form of a path, as the program's file functions use it;
// empty when it has none (or would be cut short by a zero).
std::string NativeName(const wxString& path)
{
    const wxString converted = Fix_ConvertFileName(path);
    const wxScopedCharBuffer name = converted.fn_str();
    if (!name.data() || name.length() == 0 || std::strlen(name.data()) != name.length())
        return std::string();
    return std::string(name.data(), name.length());
}

// The private folder and the empty file in it; both removed unless released.
class CTemporary {
public:
    ~CTemporary()
    {
        if (!m_file.empty())
            ::unlink(m_file.c_str());
        if (!m_folder.empty())
            ::rmdir(m_folder.c_str());
    }

    // Makes both; empty on success.
    wxString Create(const wxString& target)
    {
        const wxFileName name(target);
        wxString folder = name.GetPath();
        if (folder.empty())
            folder = ".";
        const wxString prefix = wxFileName(folder, "." + name.GetFullName() + ".").GetFullPath();
        std::string pattern = NativeName(prefix);
        if (pattern.empty())
            return "the name has no form on this file system";
        pattern += "XXXXXX";
        if (!::mkdtemp(&pattern[0]))
            return wxString("a temporary folder cannot be made beside it: ") + std::strerror(errno);
        m_folder = pattern;
        m_folderPath = prefix + wxString::FromUTF8(pattern.substr(pattern.size() - 6));
        m_path = wxFileName(m_folderPath, name.GetFullName()).GetFullPath();
        m_file = NativeName(m_path);
        if (m_file.empty())
            return "the name has no form on this file system";
        const int fd = ::open(m_file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            const int error = errno;
            m_file.clear();
            return wxString("a temporary file cannot be made beside it: ") + std::strerror(error);
        }
        ::close(fd);
        return wxString();
    }

    // The file's bytes on the disk before the rename, so that a crash just
    // after it cannot leave a partial file in place of the old one. A file
    // system that cannot synchronise (EINVAL, EROFS) is taken as it is.
    bool Sync() const
    {
        const int fd = ::open(m_file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return false;
        const bool synced = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
        ::close(fd);
        return synced;
    }

    // The file has been renamed away: only the folder is left to remove.
    void Released() { m_file.clear(); }

    const wxString& Path() const { return m_path; }

private:
    std::string m_folder; // native names
    std::string m_file;
    wxString m_folderPath;
    wxString m_path;
};

// Empty when the target may be replaced (absent or a regular file).
wxString CheckTarget(const std::string& native)
{
    struct stat st;
    if (::lstat(native.c_str(), &st) != 0)
        return errno == ENOENT ? wxString() : wxString(std::strerror(errno));
    if (S_ISLNK(st.st_mode))
        return "is a symbolic link: give the result a name of its own";
    if (S_ISDIR(st.st_mode))
        return "is a folder";
    if (!S_ISREG(st.st_mode))
        return "is not a regular file";
    return wxString();
}

} // namespace

wxString ReplaceFileSafely(const wxString& target, const FileStep& write, const FileStep& check,
                           const std::function<bool()>& stop)
{
    const std::string native = NativeName(target);
    if (native.empty())
        return "the name has no form on this file system";
    wxString error = CheckTarget(native);
    if (!error.empty())
        return error;
    const wxString folder = wxFileName(target).GetPath();
    if (!folder.empty() && !Brask::FileSystem::Fix_DoesDirExist(folder) && !Brask::FileSystem::Fix_CreateDir(folder))
        return "Unable to create folder '" + folder + "'";

    CTemporary temporary;
    error = temporary.Create(target);
    if (!error.empty())
        return error;
    error = write(temporary.Path());
    if (error.empty() && stop())
        error = "interrupted";
    if (error.empty() && check)
        error = check(temporary.Path());
    if (error.empty() && stop())
        error = "interrupted";
    if (!error.empty())
        return error;
    if (!temporary.Sync())
        return "the new file cannot be put on the disk";
    error = CheckTarget(native); // it may have changed meanwhile
    if (!error.empty())
        return error;
    if (!Brask::FileSystem::Fix_RenameFile(temporary.Path(), target))
        return "the new file cannot be renamed into place";
    temporary.Released();
    return wxString();
}

} // namespace VektoraCli
