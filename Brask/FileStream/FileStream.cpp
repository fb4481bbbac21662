/*
 * Puts wxWidgets stream hooks on top of stdio files for the input base, the plain input and output
 * files, and a stream that both reads and writes. All seeks, tells and length queries go through
 * the Raw helpers, and a negative answer from them becomes wxInvalidOffset. A short read sets the
 * wx state to end of file, or to read error when the stdio error flag is set. The input base can
 * close its file and reopen it later at the same position. CIOFileStream gives its input and
 * output halves one wxFFile of its own, repositions the file when the direction switches, and
 * keeps the errno of the first write, seek or close that failed.
 */
#include "Brask/FileStream/FileStream.h"

#include <cerrno>

#include <wx/filename.h>

#include "Brask/FileStream/RawFile.h"
#include "Brask/FileSystem/FileSystem.h"

namespace Brask {
namespace FileStream {

namespace {

// Turns a wx seek mode into stdio's whence: 0 from start, 1 from current, 2 from end. Any mode not
// listed counts as from the start.
int Whence(wxSeekMode mode)
{
    switch (mode) {
    case wxFromCurrent: return 1;
    case wxFromEnd: return 2;
    default: return 0;
    }
}

wxFileOffset SeekFile(FILE* file, wxFileOffset pos, wxSeekMode mode)
{
    const int64_t result = Raw::Seek(file, pos, Whence(mode));
    return result < 0 ? wxInvalidOffset : result;
}

wxFileOffset TellFile(FILE* file)
{
    const int64_t result = Raw::Tell(file);
    return result < 0 ? wxInvalidOffset : result;
}

wxFileOffset LengthOf(FILE* file)
{
    const int64_t result = Raw::Size(file);
    return result < 0 ? wxInvalidOffset : result;
}

} // namespace

// ---------------------------------------------------------------------------
// CVektFileInputStreamBase

CVektFileInputStreamBase::CVektFileInputStreamBase(const wxString& fileName, CMetaData& metaData)
    : CVektFileStreamBase(fileName), wxFFileInputStream(FileSystem::Fix_OpenFile(fileName, "rb")), m_metaData(metaData)
{
}

CVektFileInputStreamBase::CVektFileInputStreamBase(FILE* file, const wxString& fileName, CMetaData& metaData)
    : CVektFileStreamBase(fileName), wxFFileInputStream(file), m_metaData(metaData)
{
}

CVektFileInputStreamBase::~CVektFileInputStreamBase() = default;

int CVektFileInputStreamBase::Open()
{
    if (IsOpen())
        return eFileOK;
    FILE* file = FileSystem::Fix_OpenFile(m_fileName, "rb");
    if (!file)
        return eFileReopenFailed;
    // The new handle goes into the existing wxFFile under the unconverted name. Reset then clears
    // the end-of-file or error state left by earlier reads, so reading can go on.
    m_file->Attach(file, m_fileName);
    Reset();
    // If this seek fails the file stays attached and open, so a later Open returns 0 at once, even
    // though the position was never restored.
    if (!Raw::SeekTo(file, m_savedPosition))
        return eFileSeekError;
    return eFileOK;
}

int CVektFileInputStreamBase::Close()
{
    if (!IsOpen())
        return eFileOK;
    // Detaching first means the wxFFile no longer holds the handle and will not close it a second
    // time. If the position cannot be read, the position saved by an earlier Close is kept.
    FILE* file = m_file->Detach();
    const int64_t position = Raw::Tell(file);
    if (position >= 0)
        m_savedPosition = position;
    // fclose releases the FILE even when it reports an error.
    return std::fclose(file) == 0 ? eFileOK : eFileCloseFailed;
}

int CVektFileInputStreamBase::GetLastError() const
{
    // A set-up failure, such as 6 before the constructor has finished or 15, hides the underlying
    // stream's state.
    if (m_result != eFileOK)
        return m_result;
    switch (wxStreamBase::GetLastError()) {
    case wxSTREAM_NO_ERROR: return eFileOK;
    case wxSTREAM_EOF: return eFileEnd;
    case wxSTREAM_WRITE_ERROR: return eFileError;
    case wxSTREAM_READ_ERROR: return eFileReadError;
    default: return eFileError;
    }
}

bool CVektFileInputStreamBase::IsFileUsable() const
{
    return File() && !Raw::HasError(File());
}

wxFileOffset CVektFileInputStreamBase::GetLength() const
{
    return LengthOf(File());
}

size_t CVektFileInputStreamBase::OnSysRead(void* buffer, size_t size)
{
    FILE* file = File();
    if (!file) {
        m_lasterror = wxSTREAM_READ_ERROR;
        return 0;
    }
    const size_t got = Raw::Read(file, buffer, size);
    if (got < size)
        m_lasterror = std::ferror(file) ? wxSTREAM_READ_ERROR : wxSTREAM_EOF;
    return got;
}

wxFileOffset CVektFileInputStreamBase::OnSysSeek(wxFileOffset pos, wxSeekMode mode)
{
    return SeekFile(File(), pos, mode);
}

wxFileOffset CVektFileInputStreamBase::OnSysTell() const
{
    return TellFile(File());
}

// ---------------------------------------------------------------------------
// CVektFileInputStream

CVektFileInputStream::CVektFileInputStream(const wxString& fileName, CMetaData& metaData)
    : CVektFileInputStreamBase(fileName, metaData)
{
    const wxFileName parsed(fileName);
    const int64_t size = Raw::Size(File());
    m_metaData.SetName(parsed.GetName());
    // The record holds a 32-bit size, so a file over 0xFFFFFFFE bytes (for example 4294967296) or
    // a failed size query is stored as kNone.
    m_metaData.SetSize(size < 0 || size > 0xFFFFFFFEll ? CMetaData::kNone : static_cast<uint32_t>(size));
    m_metaData.SetDate(FileSystem::Fix_GetModificationTime(fileName));
    m_metaData.SetBank(CMetaData::kNone);
    m_metaData.SetEntry(CMetaData::kNone);
    m_metaData.SetCategory(CMetaData::kNone);
    m_metaData.SetVersion(0);
    m_metaData.SetFileType(FileSystem::CFileType(parsed.GetExt()));
    // The result leaves 6 only here, after every metadata field has been filled.
    m_result = wxFFileInputStream::IsOk() ? eFileOK : eFileStreamBroken;
}

// ---------------------------------------------------------------------------
// CVektFileOutputStream

CVektFileOutputStream::CVektFileOutputStream(const wxString& fileName, const CMetaData& metaData)
    : CVektFileStreamBase(fileName),
      wxFFileOutputStream(FileSystem::Fix_OpenFile(fileName, "w+b")),
      m_metaData(metaData)
{
    // A file that could not be created is not reported as usable.
    m_result = File() ? eFileOK : eFileCannotOpen;
}

wxFileOffset CVektFileOutputStream::GetLength() const
{
    return LengthOf(File());
}

size_t CVektFileOutputStream::OnSysWrite(const void* buffer, size_t size)
{
    FILE* file = File();
    const size_t written = Raw::Write(file, buffer, size);
    // A complete write with no stdio error sets the state back to no error, which also clears a
    // failure left by an earlier write.
    m_lasterror = written == size && !Raw::HasError(file) ? wxSTREAM_NO_ERROR : wxSTREAM_WRITE_ERROR;
    return written;
}

wxFileOffset CVektFileOutputStream::OnSysSeek(wxFileOffset pos, wxSeekMode mode)
{
    return SeekFile(File(), pos, mode);
}

wxFileOffset CVektFileOutputStream::OnSysTell() const
{
    return TellFile(File());
}

// ---------------------------------------------------------------------------
// CIOFileStream

CIOFileStream::CIOFileStream(const wxString& fileName, const char* mode) : m_ioFile(new wxFFile())
{
    // If opening fails, the wxFFile stays empty, File() returns null, and IsOk and IsSeekable
    // report false.
    if (FILE* file = FileSystem::Fix_OpenFile(fileName, mode))
        m_ioFile->Attach(file, fileName);
    // Both stream bases work on the one file; neither owns it.
    wxFFileInputStream::m_file = m_ioFile.get();
    wxFFileOutputStream::m_file = m_ioFile.get();
}

CIOFileStream::CIOFileStream(FILE* file, const wxString& fileName) : m_ioFile(new wxFFile())
{
    if (file)
        m_ioFile->Attach(file, fileName);
    wxFFileInputStream::m_file = m_ioFile.get();
    wxFFileOutputStream::m_file = m_ioFile.get();
}

CIOFileStream::~CIOFileStream()
{
    // The outcome of closing is dropped here; callers that need to know whether the final flush
    // worked must call Close themselves.
    Close();
}

bool CIOFileStream::IsOk() const
{
    return File() && !Raw::HasError(File()) && wxFFileInputStream::GetLastError() != wxSTREAM_READ_ERROR &&
        wxFFileOutputStream::GetLastError() != wxSTREAM_WRITE_ERROR;
}

wxFileOffset CIOFileStream::GetLength() const
{
    return LengthOf(File());
}

size_t CIOFileStream::GetSize() const
{
    const wxFileOffset length = GetLength();
    // A failed length query reports a size of 0 rather than a huge unsigned value.
    return length < 0 ? 0 : static_cast<size_t>(length);
}

bool CIOFileStream::Close()
{
    FILE* file = m_ioFile->Detach();
    // A file that is not open, or is already closed, counts as closed successfully, so calling
    // Close twice is harmless.
    if (!file)
        return true;
    m_lastOp = ELastOp::eNone;
    // errno is cleared first so that the value noted after a failure comes from this fclose and
    // not from an earlier call.
    errno = 0;
    if (std::fclose(file) == 0)
        return true;
    NoteSystemError(errno);
    return false;
}

void CIOFileStream::SwitchTo(ELastOp op)
{
    // A seek of 0 from the current position keeps the position and meets stdio's rule for
    // switching direction. Example: write, then read: the read seeks first; read, then read:
    // nothing extra happens.
    if (m_lastOp != ELastOp::eNone && m_lastOp != op)
        Raw::Seek(File(), 0, 1);
    m_lastOp = op;
}

size_t CIOFileStream::OnSysRead(void* buffer, size_t size)
{
    FILE* file = File();
    if (!file) {
        wxFFileInputStream::m_lasterror = wxSTREAM_READ_ERROR;
        return 0;
    }
    SwitchTo(ELastOp::eRead);
    const size_t got = Raw::Read(file, buffer, size);
    if (got < size)
        wxFFileInputStream::m_lasterror = std::ferror(file) ? wxSTREAM_READ_ERROR : wxSTREAM_EOF;
    return got;
}

size_t CIOFileStream::OnSysWrite(const void* buffer, size_t size)
{
    FILE* file = File();
    if (file)
        SwitchTo(ELastOp::eWrite);
    // Cleared so that a failed write notes its own reason, for example ENOSPC, and not a leftover
    // errno.
    errno = 0;
    const size_t written = Raw::Write(file, buffer, size);
    const bool ok = written == size && !Raw::HasError(file);
    if (!ok)
        NoteSystemError(errno);
    wxFFileOutputStream::m_lasterror = ok ? wxSTREAM_NO_ERROR : wxSTREAM_WRITE_ERROR;
    return written;
}

wxFileOffset CIOFileStream::OnSysSeek(wxFileOffset pos, wxSeekMode mode)
{
    // A seek counts as the positioning call stdio needs, so the next read or write does not need
    // another one.
    m_lastOp = ELastOp::eNone;
    errno = 0;
    const wxFileOffset position = SeekFile(File(), pos, mode);
    // A seek writes buffered bytes first: a full disk shows here too.
    if (position == wxInvalidOffset)
        NoteSystemError(errno);
    return position;
}

wxFileOffset CIOFileStream::OnSysTell() const
{
    return TellFile(File());
}

} // namespace FileStream
} // namespace Brask
