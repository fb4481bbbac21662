#include "Brask/FileSystem/PartFile.h"

#include "Brask/FileSystem/FileSystem.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/filename.h>

namespace Brask {
namespace FileSystem {

namespace {

// The file-system form of a name, as the program's streams use it (converted);
// empty when it has none or would be cut short by a zero.
std::string NativeName(const wxString& path)
{
    // The buffer may point into the string: both must stay alive.
    const wxString converted = Fix_ConvertFileName(path);
    const wxScopedCharBuffer name = converted.fn_str();
    if (!name.data() || name.length() == 0 || std::strlen(name.data()) != name.length())
        return std::string();
    return std::string(name.data(), name.length());
}

// A stdio stream on a duplicate of the descriptor, at the start of the file.
FILE* StreamOn(int fd, const char* mode)
{
    if (fd < 0)
        return nullptr;
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return nullptr;
    // The duplicate shares the file position with every other one.
    if (::lseek(copy, 0, SEEK_SET) != 0) {
        ::close(copy);
        return nullptr;
    }
    FILE* file = ::fdopen(copy, mode);
    if (!file)
        ::close(copy);
    return file;
}

} // namespace

CPartFile::CPartFile(const wxString& targetPath) : m_targetPath(targetPath)
{
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::atomic<unsigned> s_counter{0};
    const wxFileName target(targetPath);
    std::mt19937 random(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                        (++s_counter * 0x9E3779B9u) ^ static_cast<unsigned>(::getpid()));
    for (int attempt = 0; attempt < 100; ++attempt) {
        wxString suffix;
        for (int i = 0; i < 6; ++i)
            suffix += kChars[random() % (sizeof kChars - 1)];
        wxFileName part(target);
        part.SetFullName("." + target.GetFullName() + "." + suffix);
        const wxString partPath = part.GetFullPath();
        const std::string name = NativeName(partPath);
        if (name.empty())
            return; // no file-system form, or one cut short by a zero
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            m_fd = fd;
            m_path = partPath;
            return;
        }
        if (errno != EEXIST)
            return;
    }
}

CPartFile::~CPartFile()
{
    Discard();
}

FILE* CPartFile::OpenForWriting() const
{
    return StreamOn(m_fd, "w+b");
}

FILE* CPartFile::OpenForReading() const
{
    return StreamOn(m_fd, "rb");
}

bool CPartFile::Sync() const
{
    if (m_fd < 0)
        return false;
    return ::fsync(m_fd) == 0 || errno == EINVAL || errno == EROFS;
}

bool CPartFile::NameHoldsFile() const
{
    const std::string name = NativeName(m_path);
    struct stat named;
    struct stat made;
    if (m_fd < 0 || name.empty() || ::lstat(name.c_str(), &named) != 0 || ::fstat(m_fd, &made) != 0)
        return false;
    return S_ISREG(named.st_mode) && named.st_dev == made.st_dev && named.st_ino == made.st_ino;
}

bool CPartFile::Commit()
{
    if (m_fd < 0)
        return false;
    if (!NameHoldsFile() || !Fix_RenameFile(m_path, m_targetPath)) {
        Discard();
        return false;
    }
    CloseDescriptor();
    m_path.clear();
    return true;
}

void CPartFile::Discard()
{
    if (m_fd < 0)
        return;
    // Something else under the name is not ours to remove.
    if (NameHoldsFile())
        ::unlink(NativeName(m_path).c_str());
    CloseDescriptor();
    m_path.clear();
}

void CPartFile::CloseDescriptor()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

} // namespace FileSystem
} // namespace Brask
