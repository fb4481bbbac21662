#include "Brask/Codec/Util/VektFile.h"

#include <algorithm>
#include <climits>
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

std::unique_ptr<CBinStreamMemory> Load(CBinInputVektFile& file, FileStream::CBINHeader* header)
{
    if (!file.IsOpened())
        return nullptr;
    const size_t size = file.GetSize();
    if (size > static_cast<size_t>(INT_MAX))
        return nullptr; // more than a memory stream can address
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size == 0 ? 1 : size]);
    if (!buffer || !file.Get(buffer.get(), size))
        return nullptr;
    if (header)
        *header = *file.GetHeader();
    auto input = std::make_unique<CBinStreamMemory>();
    input->Assign(std::move(buffer), static_cast<unsigned>(size));
    return input;
}

} // namespace

std::unique_ptr<CBinStreamMemory> LoadVektFile(const wxString& path, FileStream::CBINHeader* header)
{
    CBinInputVektFile file(path);
    return Load(file, header);
}

std::unique_ptr<CBinStreamMemory> LoadVektFile(const FileSystem::CPartFile& part, FileStream::CBINHeader* header)
{
    CBinInputVektFile file(part.OpenForReading(), part.GetPath());
    return Load(file, header);
}

// ---------------------------------------------------------------------------
// CBinOutputVektFile

CBinOutputVektFile::CBinOutputVektFile(const FileSystem::CPartFile& file, const FileSystem::CFileType& type,
                                       unsigned version, unsigned category)
    : m_version(version), m_category(category)
{
    Open(file, type);
}

CBinOutputVektFile::~CBinOutputVektFile()
{
    Close();
    m_stream.reset();
    m_metaData.reset();
}

bool CBinOutputVektFile::Open(const FileSystem::CPartFile& file, const FileSystem::CFileType& type)
{
    m_stream.reset();
    m_metaData = std::make_unique<FileStream::CMetaData>();
    m_metaData->SetFileType(type);
    m_metaData->SetBank(FileStream::CMetaData::kNone);
    m_metaData->SetEntry(FileStream::CMetaData::kNone);
    m_metaData->SetCategory(m_category);
    m_metaData->SetVersion(m_version);
    m_stream = std::make_unique<FileStream::CBINFileOutputStream>(file.OpenForWriting(), file.GetPath(), *m_metaData,
                                                                  FileStream::CBINFileOutputStream::eVersion0);
    m_writeFailed = false;
    m_closed = false;
    m_closedOk = false;
    return IsOpened();
}

bool CBinOutputVektFile::IsOpened() const
{
    return !m_closed && m_stream && m_stream->IsOk() && m_stream->GetResult() == FileStream::eFileOK;
}

int CBinOutputVektFile::GetSize() const
{
    if (!m_stream)
        return 0;
    const wxFileOffset length = m_stream->GetLength();
    return length < 0 ? 0 : static_cast<int>(std::min<wxFileOffset>(length, INT32_MAX));
}

void CBinOutputVektFile::WriteBuffer(const uint8_t* src, int len, int index)
{
    if (len <= 0)
        return;
    if (!IsOpened() || index < 0 || m_stream->SeekO(index) != index) {
        m_writeFailed = true;
        return;
    }
    m_stream->Write(src, static_cast<size_t>(len));
    if (m_stream->LastWrite() != static_cast<size_t>(len))
        m_writeFailed = true;
}

int CBinOutputVektFile::ReadBuffer(int /*index*/, int /*len*/, uint8_t* /*dst*/) const
{
    return 0; // write-only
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
    const bool closed = m_stream->Close();
    m_closed = true;
    m_closedOk = closed && !m_writeFailed;
    return m_closedOk;
}

} // namespace Util
} // namespace Codec
} // namespace Brask
