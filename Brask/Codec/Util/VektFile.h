// The BIN container files of sample files as the conversion reads and writes
// them:
//   CBinInputVektFile   a container opened for reading, check values proven
//   LoadVektFile        its whole payload in memory
//   FindVektPayload     the payload of a whole container held in memory
//   CBinOutputVektFile  a byte stream whose bytes form the payload of a new
//                       container file, written through a part file
//
// Limits: a payload larger than a memory stream can address (2 GiB) is refused
// as a file that cannot be opened. A source is only ever opened for reading.
//
// Threads: an object belongs to one thread at a time; LoadVektFile and
// FindVektPayload may run on any thread.
#pragma once

#include "Brask/Codec/BinStream.h"
#include "Brask/FileStream/BINFileStream.h"
#include "Brask/FileStream/MetaData.h"
#include "Brask/FileSystem/FileType.h"
#include "Brask/FileSystem/PartFile.h"

#include <wx/string.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace Brask {
namespace Codec {
namespace Util {

// A BIN container file opened for reading with its check values proven.
class CBinInputVektFile {
public:
    explicit CBinInputVektFile(const wxString& path);
    // The same on a file open for reading (null: none), taken over.
    CBinInputVektFile(FILE* file, const wxString& path);
    ~CBinInputVektFile();
    CBinInputVektFile(const CBinInputVektFile&) = delete;
    CBinInputVektFile& operator=(const CBinInputVektFile&) = delete;

    bool Open(const wxString& path);
    bool IsOpened() const;
    // The payload size; 0 when not opened.
    size_t GetSize() const;
    // Reads count payload bytes into buffer; true when all of them came.
    bool Get(uint8_t* buffer, size_t count);
    // The container's header as read; null when not opened.
    const FileStream::CBINHeader* GetHeader() const { return IsOpened() ? &m_stream->GetHeader() : nullptr; }

private:
    // The stream refers to the metadata: declared first, destroyed last.
    std::unique_ptr<FileStream::CMetaData> m_metaData;
    std::unique_ptr<FileStream::CBINFileInputStream> m_stream;
};

// The whole payload of a BIN container file, its check values proven, in
// memory; null when the file cannot be opened, fails its checks, cannot be read
// completely or holds more than a memory stream can address. header, when
// given, receives the container's header.
std::unique_ptr<CBinStreamMemory> LoadVektFile(const wxString& path, FileStream::CBINHeader* header = nullptr);
// The same for a part file, read through its descriptor.
std::unique_ptr<CBinStreamMemory> LoadVektFile(const FileSystem::CPartFile& file,
                                               FileStream::CBINHeader* header = nullptr);

// Where the payload of a container held in memory lies: a view into the
// container's bytes, valid while they are.
struct SVektPayload {
    const uint8_t* bytes = nullptr;
    int size = 0;
};

// The payload of a whole BIN container file held in memory (as
// CBinOutputVektFile wrote it), with the checks LoadVektFile makes on a file:
// false when the bytes fail them or the payload holds more than a memory
// stream can address. header, when given, receives the container's header.
bool FindVektPayload(const uint8_t* bytes, size_t size, SVektPayload& payload,
                     FileStream::CBINHeader* header = nullptr);

// Write-only byte stream whose bytes go into the payload of a new BIN container
// file (header version 0) in a part file. The container is assembled in memory
// and written with one write on closing, header and footer included: the
// coder's back-patches and window write-backs never become small writes or
// read-backs of the file. The part file stays its owner's, who syncs it and
// puts it in place.
class CBinOutputVektFile : public CBinStream {
public:
    CBinOutputVektFile(const FileSystem::CPartFile& file, const FileSystem::CFileType& type, unsigned version,
                       unsigned category);
    // Closes the file (when that has not happened yet).
    ~CBinOutputVektFile() override;

    bool Open(const FileSystem::CPartFile& file, const FileSystem::CFileType& type);
    bool IsOpened() const;

    int GetSize() const override;
    // Room for about payloadBytes, made at once (growing past it still works).
    void Reserve(uint64_t payloadBytes);
    void WriteBuffer(const uint8_t* src, int len, int index) override;
    int ReadBuffer(int index, int len, uint8_t* dst) const override;

    // Writes the container and closes the file. True when every write and the
    // close itself worked; false also when the file was not open.
    bool Close();
    // The system's error number of the first write or close that failed
    // ("No space left on device"); 0 when none did or none was told.
    int GetSystemError() const;
    // The container exactly as Close wrote it to the file, header and footer
    // included, for a check of the result that needs no read of the file.
    // Complete only after a successful Close; valid until the stream goes.
    const std::vector<uint8_t>& GetBytes() const { return m_bytes; }

private:
    // Closes the stdio stream; true when that worked.
    bool CloseFile();

    unsigned m_version;
    unsigned m_category;
    FileSystem::CFileType m_type;
    FILE* m_file = nullptr;
    // Header room, then the payload; taken from and given back to a cache
    // shared by the files of a run, so that its pages are touched once.
    std::vector<uint8_t> m_bytes;
    bool m_writeFailed = false;
    bool m_closed = false;
    bool m_closedOk = false;
    int m_systemError = 0;
};

} // namespace Util
} // namespace Codec
} // namespace Brask
