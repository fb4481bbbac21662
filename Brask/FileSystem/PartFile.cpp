#include "Brask/FileSystem/PartFile.h"

#include "Brask/FileSystem/FileSystem.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <chrono>
#include <random>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/filefn.h>

namespace Brask {
namespace FileSystem {

namespace {

// The part file's name for a suffix: ".<target's name>.<suffix>" in the
// target's folder, both taken from the target's text as they are (no folding
// of the folder, so the file lands exactly where the target will).
wxString PartPath(const wxString& targetPath, const wxString& suffix)
{
    const size_t last = targetPath.find_last_of(wxFILE_SEP_PATH);
    const wxString folder = last == wxString::npos ? wxString() : targetPath.substr(0, last + 1);
    const wxString name = last == wxString::npos ? targetPath : targetPath.substr(last + 1);
    return folder + "." + name + "." + suffix;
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

// The registry of open part files: fixed slots, each with its file name ready
// for unlink. A slot is claimed (free -> filling), filled, then published
// (live); the signal handler only reads live slots.
enum ESlotState : int {
    kSlotFree,
    kSlotFilling,
    kSlotLive
};
struct SSlot {
    std::atomic<int> state{kSlotFree};
    char name[PATH_MAX];
};
static_assert(std::atomic<int>::is_always_lock_free, "the registry is read from a signal handler");
constexpr int kSlotCnt = 64;
SSlot g_slots[kSlotCnt];

int Register(const std::string& name)
{
    if (name.size() >= PATH_MAX)
        return -1;
    for (int i = 0; i < kSlotCnt; ++i) {
        int expected = kSlotFree;
        if (g_slots[i].state.compare_exchange_strong(expected, kSlotFilling)) {
            std::memcpy(g_slots[i].name, name.c_str(), name.size() + 1);
            g_slots[i].state.store(kSlotLive);
            return i;
        }
    }
    return -1;
}

void Unregister(int slot)
{
    if (slot >= 0)
        g_slots[slot].state.store(kSlotFree);
}

} // namespace

void CPartFile::S_RemoveAllFromSignalHandler() noexcept
{
    for (SSlot& slot : g_slots) {
        if (slot.state.load() == kSlotLive)
            ::unlink(slot.name);
    }
}

CPartFile::CPartFile(const wxString& targetPath) : m_targetPath(targetPath)
{
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::atomic<unsigned> s_counter{0};
    std::mt19937 random(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                        (++s_counter * 0x9E3779B9u) ^ static_cast<unsigned>(::getpid()));
    for (int attempt = 0; attempt < 100; ++attempt) {
        wxString suffix;
        for (int i = 0; i < 6; ++i)
            suffix += kChars[random() % (sizeof kChars - 1)];
        const wxString partPath = PartPath(targetPath, suffix);
        const std::string name = Fix_GetNativeName(partPath);
        if (name.empty()) {
            m_systemError = ENOENT;
            return; // no file-system form, or one cut short by a zero
        }
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            m_fd = fd;
            m_path = partPath;
            m_slot = Register(name);
            return;
        }
        if (errno != EEXIST) {
            m_systemError = errno;
            return;
        }
    }
    m_systemError = EEXIST;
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
    if (::fsync(m_fd) == 0 || errno == EINVAL || errno == EROFS)
        return true;
    m_systemError = errno;
    return false;
}

bool CPartFile::NameHoldsFile() const
{
    const std::string name = Fix_GetNativeName(m_path);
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
    if (!NameHoldsFile()) {
        Discard();
        return false;
    }
    errno = 0;
    if (!Fix_RenameFile(m_path, m_targetPath)) {
        m_systemError = errno;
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
        ::unlink(Fix_GetNativeName(m_path).c_str());
    CloseDescriptor();
    m_path.clear();
}

void CPartFile::CloseDescriptor()
{
    // Out of the registry only once renamed or removed: a signal in between
    // at worst removes a name that no longer exists.
    Unregister(m_slot);
    m_slot = -1;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

} // namespace FileSystem
} // namespace Brask
