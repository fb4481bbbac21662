#include "Brask/Codec/Util/VektFile.h"

#include "Brask/FileSystem/FileSystem.h"
#include "Pexa/CRC.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "Brask/Thread/StopRequest.h"

namespace Brask {
namespace Codec {
namespace Util {

// ---------------------------------------------------------------------------
// CBinInputVektFile

CBinInputVektFile::CBinInputVektFile(const wxString& path)
{
    Open(path);
}

CBinInputVektFile::CBinInputVektFile(FILE* file, const wxString& path)
{
    m_metaData = std::make_unique<FileStream::CMetaData>();
    m_stream = std::make_unique<FileStream::CBINFileInputStream>(file, path, *m_metaData, FileStream::eVerifyOnOpen);
}

CBinInputVektFile::~CBinInputVektFile()
{
    m_stream.reset();
    m_metaData.reset();
}

bool CBinInputVektFile::Open(const wxString& path)
{
    // The old stream refers to the old record: it goes first.
    m_stream.reset();
    m_metaData = std::make_unique<FileStream::CMetaData>();
    m_stream = std::make_unique<FileStream::CBINFileInputStream>(path, *m_metaData, FileStream::eVerifyOnOpen);
    return IsOpened();
}

bool CBinInputVektFile::IsOpened() const
{
    return m_stream && m_stream->IsOk() && m_stream->GetResult() == FileStream::eFileOK;
}

size_t CBinInputVektFile::GetSize() const
{
    return IsOpened() ? m_stream->GetSize() : 0;
}

bool CBinInputVektFile::Get(uint8_t* buffer, size_t count)
{
    if (!IsOpened())
        return false;
    // In pieces, so that a stop of the process ends a long read.
    constexpr size_t kPiece = 1 << 20;
    size_t done = 0;
    while (done < count) {
        if (Thread::IsStopRequested())
            return false;
        m_stream->Read(buffer + done, std::min(count - done, kPiece));
        const size_t got = m_stream->LastRead();
        if (got == 0)
            return false;
        done += got;
    }
    return true;
}

namespace {

// Reads count bytes at offset; false on an error or an early end.
bool ReadAt(int fd, uint8_t* buffer, size_t count, int64_t offset)
{
    while (count > 0) {
        const ssize_t got = ::pread(fd, buffer, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        buffer += got;
        count -= static_cast<size_t>(got);
        offset += got;
    }
    return true;
}

// The header of a container of size bytes, parsed from its first bytes (as
// many as it has, up to the long header's size), and the size of its payload;
// false when the header is refused or the payload is more than a memory stream
// can address.
bool ParseHead(const uint8_t* head, int64_t size, FileStream::CBINHeader& parsed, unsigned& payload)
{
    if (size <= 25 || parsed.Parse(head, size) != FileStream::eFileOK)
        return false;
    const int64_t headerSize = static_cast<int64_t>(parsed.GetHeaderSize());
    const int64_t footerSize = parsed.headerVersion == 1 ? 0 : 2;
    const int64_t payloadSize = std::max<int64_t>(0, size - footerSize - headerSize);
    if (payloadSize > static_cast<int64_t>(INT_MAX))
        return false;
    payload = static_cast<unsigned>(payloadSize);
    return true;
}

// The container's check values, as the input stream proves them: head holds
// the header, rest the payload and the footer after it.
bool ProveCheckValues(const FileStream::CBINHeader& parsed, const uint8_t* head, const uint8_t* rest, unsigned payload)
{
    if (parsed.headerVersion == 1)
        return Pexa::CRC::CCRC32X(rest, payload).Get() == parsed.payloadCRC;
    Pexa::CRC::CCRC16 crc(head, static_cast<unsigned>(parsed.GetHeaderSize()));
    crc.CalcBuffer(rest, payload);
    const uint8_t* footer = rest + payload;
    return crc.Get() == static_cast<uint16_t>(footer[0] | (footer[1] << 8));
}

// The container's checks on the whole file read in two large reads: the
// header, then payload and footer straight into the buffer the memory stream
// takes over (no copy, no small reads).
std::unique_ptr<CBinStreamMemory> Load(FILE* file, FileStream::CBINHeader* header)
{
    if (!file)
        return nullptr;
    std::unique_ptr<FILE, int (*)(FILE*)> owner(file, &std::fclose);
    const int fd = ::fileno(file);
    struct stat status;
    if (fd < 0 || ::fstat(fd, &status) != 0 || status.st_size < 0)
        return nullptr;
    const int64_t size = static_cast<int64_t>(status.st_size);

    uint8_t head[FileStream::CBINHeader::kSizeV1] = {};
    FileStream::CBINHeader parsed;
    unsigned payload = 0;
    const size_t headBytes = static_cast<size_t>(std::min<int64_t>(size, sizeof head));
    if (!ReadAt(fd, head, headBytes, 0) || !ParseHead(head, size, parsed, payload))
        return nullptr;

    const int64_t headerSize = static_cast<int64_t>(parsed.GetHeaderSize());
    const size_t rest = static_cast<size_t>(size - headerSize); // payload and footer
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[rest == 0 ? 1 : rest]);
    if (!buffer || !ReadAt(fd, buffer.get(), rest, headerSize) ||
        !ProveCheckValues(parsed, head, buffer.get(), payload))
        return nullptr;
    if (header)
        *header = parsed;
    auto input = std::make_unique<CBinStreamMemory>(0);
    input->Assign(std::move(buffer), payload);
    return input;
}

} // namespace

std::unique_ptr<CBinStreamMemory> LoadVektFile(const wxString& path, FileStream::CBINHeader* header)
{
    return Load(FileSystem::Fix_OpenFile(path, "rb"), header);
}

std::unique_ptr<CBinStreamMemory> LoadVektFile(const FileSystem::CPartFile& part, FileStream::CBINHeader* header)
{
    return Load(part.OpenForReading(), header);
}

bool FindVektPayload(const uint8_t* bytes, size_t size, SVektPayload& payload, FileStream::CBINHeader* header)
{
    payload = SVektPayload();
    FileStream::CBINHeader parsed;
    unsigned payloadSize = 0;
    if (!bytes || size > static_cast<size_t>(INT64_MAX) ||
        !ParseHead(bytes, static_cast<int64_t>(size), parsed, payloadSize))
        return false;
    const uint8_t* rest = bytes + parsed.GetHeaderSize();
    if (!ProveCheckValues(parsed, bytes, rest, payloadSize))
        return false;
    if (header)
        *header = parsed;
    payload.bytes = rest;
    payload.size = static_cast<int>(payloadSize);
    return true;
}

// ---------------------------------------------------------------------------
// CBinOutputVektFile

namespace {

// Output buffers outlive their files: a batch writes one file after another,
// and a fresh buffer of some megabytes costs its page faults every time.
// Kept: at most two, none above kMaxKept bytes.
class CBufferCache {
public:
    static constexpr size_t kMaxKept = size_t(256) << 20;
    static constexpr size_t kFirst = size_t(256) << 10;

    static CBufferCache& Get()
    {
        static CBufferCache cache;
        return cache;
    }

    std::vector<uint8_t> Take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_kept.empty()) {
            std::vector<uint8_t> fresh;
            fresh.reserve(kFirst);
            return fresh;
        }
        std::vector<uint8_t> bytes = std::move(m_kept.back());
        m_kept.pop_back();
        return bytes;
    }

    void Give(std::vector<uint8_t>&& bytes)
    {
        if (bytes.capacity() == 0 || bytes.capacity() > kMaxKept)
            return;
        bytes.clear();
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_kept.size() < 2)
            m_kept.push_back(std::move(bytes));
    }

private:
    std::mutex m_mutex;
    std::vector<std::vector<uint8_t>> m_kept;
};

constexpr size_t kOutHeader = FileStream::CBINHeader::kSizeV0;

} // namespace

CBinOutputVektFile::CBinOutputVektFile(const FileSystem::CPartFile& file, const FileSystem::CFileType& type,
                                       unsigned version, unsigned category)
    : m_version(version), m_category(category)
{
    Open(file, type);
}

CBinOutputVektFile::~CBinOutputVektFile()
{
    Close();
    CBufferCache::Get().Give(std::move(m_bytes));
}

bool CBinOutputVektFile::CloseFile()
{
    if (!m_file)
        return true;
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    return closed;
}

bool CBinOutputVektFile::Open(const FileSystem::CPartFile& file, const FileSystem::CFileType& type)
{
    CloseFile();
    m_type = type;
    m_file = file.OpenForWriting();
    if (m_bytes.capacity() == 0)
        m_bytes = CBufferCache::Get().Take();
    m_bytes.assign(kOutHeader, 0); // the header's room, filled on closing
    m_writeFailed = false;
    m_systemError = 0;
    m_closed = false;
    m_closedOk = false;
    return IsOpened();
}

bool CBinOutputVektFile::IsOpened() const
{
    return !m_closed && m_file != nullptr;
}

int CBinOutputVektFile::GetSize() const
{
    const size_t payload = m_bytes.size() > kOutHeader ? m_bytes.size() - kOutHeader : 0;
    return static_cast<int>(std::min<size_t>(payload, INT32_MAX));
}

void CBinOutputVektFile::Reserve(uint64_t payloadBytes)
{
    // Beyond what a stream can address the growth decides (and fails).
    if (payloadBytes > INT32_MAX)
        return;
    try {
        m_bytes.reserve(kOutHeader + static_cast<size_t>(payloadBytes) + 2);
    } catch (const std::bad_alloc&) {
        // Growing as the bytes come may still work.
    }
}

void CBinOutputVektFile::WriteBuffer(const uint8_t* src, int len, int index)
{
    if (len <= 0)
        return;
    if (!IsOpened() || index < 0 || !src) {
        m_writeFailed = true;
        return;
    }
    const size_t at = kOutHeader + static_cast<size_t>(index);
    const size_t end = at + static_cast<size_t>(len);
    try {
        if (end > m_bytes.size())
            m_bytes.resize(end); // a gap reads as zeros, as in a file
    } catch (const std::bad_alloc&) {
        m_writeFailed = true;
        return;
    }
    std::memcpy(m_bytes.data() + at, src, static_cast<size_t>(len));
}

int CBinOutputVektFile::ReadBuffer(int /*index*/, int /*len*/, uint8_t* /*dst*/) const
{
    return 0; // write-only
}

int CBinOutputVektFile::GetSystemError() const
{
    return m_systemError;
}

bool CBinOutputVektFile::Close()
{
    if (m_closed)
        return m_closedOk;
    if (!IsOpened()) {
        m_closed = true;
        return m_closedOk = false;
    }
    Flush(); // the window's unwritten bytes
    m_closed = true;
    // A payload write that failed must not be sealed with valid check values.
    bool ok = !m_writeFailed;
    if (ok) {
        FileStream::CBINHeader header;
        header.headerVersion = 0;
        // The type's text form, cut to four characters and zero-padded.
        const char* chars = m_type.GetChars();
        for (size_t i = 0; i < sizeof header.type && chars[i] != 0; ++i)
            header.type[i] = chars[i];
        header.version = m_version;
        header.category = m_category;
        header.bank = static_cast<uint16_t>(FileStream::CMetaData::kNone & 0xFFFF);
        header.entry = static_cast<int16_t>(static_cast<uint16_t>(FileStream::CMetaData::kNone & 0xFFFF));
        uint8_t bytes[FileStream::CBINHeader::kSizeV1];
        header.Store(bytes);
        std::memcpy(m_bytes.data(), bytes, kOutHeader);

        // The footer: the CRC-16 over every byte before it.
        const uint16_t crc = Pexa::CRC::CCRC16(m_bytes.data(), static_cast<unsigned>(m_bytes.size())).Get();
        try {
            m_bytes.push_back(static_cast<uint8_t>(crc));
            m_bytes.push_back(static_cast<uint8_t>(crc >> 8));
        } catch (const std::bad_alloc&) {
            ok = false;
        }
        const int fd = ::fileno(m_file);
        const uint8_t* p = m_bytes.data();
        size_t left = ok ? m_bytes.size() : 0;
        if (fd < 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
            m_systemError = errno;
            ok = false;
        }
        while (ok && left > 0) {
            const ssize_t put = ::write(fd, p, left);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                // A write of nothing means no room was left.
                m_systemError = put < 0 ? errno : ENOSPC;
                ok = false;
                break;
            }
            p += put;
            left -= static_cast<size_t>(put);
        }
#ifdef __linux__
        // The write-back starts now: a result check runs meanwhile, and the
        // owner's sync before the rename has less left to wait for.
        if (ok)
            ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
    }
    errno = 0;
    const bool closed = CloseFile();
    if (!closed && m_systemError == 0)
        m_systemError = errno;
    m_closedOk = ok && closed;
    return m_closedOk;
}

} // namespace Util
} // namespace Codec
} // namespace Brask
