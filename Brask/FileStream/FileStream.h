// The file stream classes that every container builds on:
//   CVektFileStreamBase        file name and result (6 until set up)
//   CVektFileInputStreamBase   + wxFFileInputStream, fills a caller's CMetaData
//   CVektFileInputStream       a file without container
//   CVektFileOutputStream      + wxFFileOutputStream, a file without container
//   CIOFileStream              wxFFileInputStream + wxFFileOutputStream on one
//                              stdio file of its own (the BIN writer's base)
// Files are opened under the converted file name (Fix_OpenFile), regular files
// only, or taken over already open (a part file's stream, which is never opened
// by name). Failures are result codes, never exceptions; a stream whose set-up
// failed stays an object that its owner destroys. Reads, writes and seeks on a
// stream whose file is not open fail quietly.
//
// Threads: a stream belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include <wx/ffile.h>
#include <wx/string.h>
#include <wx/wfstream.h>

#include "Brask/FileStream/FileResult.h"
#include "Brask/FileStream/MetaData.h"

namespace Brask {
namespace FileStream {

class CVektFileStreamBase {
public:
    explicit CVektFileStreamBase(const wxString& fileName) : m_fileName(fileName) {}
    virtual ~CVektFileStreamBase() = default;
    CVektFileStreamBase(const CVektFileStreamBase&) = delete;
    CVektFileStreamBase& operator=(const CVektFileStreamBase&) = delete;

    virtual EStreamType GetStreamType() const = 0;

    const wxString& GetFileName() const { return m_fileName; }
    int GetResult() const { return m_result; }

protected:
    wxString m_fileName; // as given, unconverted
    int m_result = eFileNotReady;
};

class CVektFileInputStreamBase : public CVektFileStreamBase, public wxFFileInputStream {
public:
    // Opens the file "rb"; the record must outlive the stream.
    CVektFileInputStreamBase(const wxString& fileName, CMetaData& metaData);
    // Takes over a file open for reading (null: none) under that name.
    CVektFileInputStreamBase(FILE* file, const wxString& fileName, CMetaData& metaData);
    ~CVektFileInputStreamBase() override;

    EStreamType GetStreamType() const override = 0;

    // Reopens a closed file at the position it was closed at: 0, 10 (cannot
    // open) or 13 (cannot seek). 0 at once when the file is open.
    int Open();
    // Closes the file and keeps its position: 0, or 16 when closing failed.
    int Close();
    bool IsOpen() const { return File() != nullptr; }
    // The result when not 0; otherwise the underlying stream's state: 0, 14 at
    // end of file, 11 after a read error, 1 for anything else.
    int GetLastError() const;

    wxFileOffset GetLength() const override;

protected:
    FILE* File() const { return m_file ? m_file->fp() : nullptr; }
    // Whether the underlying stdio stream is open and error-free.
    bool IsFileUsable() const;

    size_t OnSysRead(void* buffer, size_t size) override;
    wxFileOffset OnSysSeek(wxFileOffset pos, wxSeekMode mode) override;
    wxFileOffset OnSysTell() const override;

    CMetaData& m_metaData;
    int64_t m_savedPosition = 0; // where Close left the file
};

// A file with no container: the whole file is the content.
class CVektFileInputStream : public CVektFileInputStreamBase {
public:
    CVektFileInputStream(const wxString& fileName, CMetaData& metaData);
    EStreamType GetStreamType() const override { return eStreamPlain; }
};

// A plain output file, created or truncated ("w+b"); no header, no footer.
class CVektFileOutputStream : public CVektFileStreamBase, public wxFFileOutputStream {
public:
    CVektFileOutputStream(const wxString& fileName, const CMetaData& metaData);
    EStreamType GetStreamType() const override { return eStreamPlain; }

    wxFileOffset GetLength() const override;

protected:
    FILE* File() const { return m_file ? m_file->fp() : nullptr; }

    size_t OnSysWrite(const void* buffer, size_t size) override;
    wxFileOffset OnSysSeek(wxFileOffset pos, wxSeekMode mode) override;
    wxFileOffset OnSysTell() const override;

    const CMetaData& m_metaData;
};

// Input and output on one stdio file that this object owns and closes. Reads
// and writes may follow each other freely: the switch between the two is
// taken care of.
class CIOFileStream : public wxFFileInputStream, public wxFFileOutputStream {
public:
    // mode as for stdio: "w+b" (create or truncate), "a+b" (append and read).
    CIOFileStream(const wxString& fileName, const char* mode);
    // Takes over a file open for reading and writing (null: none).
    CIOFileStream(FILE* file, const wxString& fileName);
    ~CIOFileStream() override;

    // The file is open and no read or write on it has failed.
    bool IsOk() const override;
    wxFileOffset GetLength() const override;
    size_t GetSize() const override;
    bool IsSeekable() const override { return File() != nullptr; }
    // Closes the file; whether closing (and so the final flush) succeeded.
    bool Close() override;
    // The system's error number of the first write, seek or close that
    // failed (ENOSPC on a full disk); 0 when none did.
    int GetSystemError() const { return m_systemError; }

protected:
    FILE* File() const { return m_ioFile->fp(); }
    // Keeps errno as the reason of a failure, unless an earlier one is kept.
    void NoteSystemError(int error) const
    {
        if (m_systemError == 0)
            m_systemError = error;
    }

    size_t OnSysRead(void* buffer, size_t size) override;
    size_t OnSysWrite(const void* buffer, size_t size) override;
    wxFileOffset OnSysSeek(wxFileOffset pos, wxSeekMode mode) override;
    wxFileOffset OnSysTell() const override;

private:
    enum class ELastOp {
        eNone,
        eRead,
        eWrite
    };
    // stdio wants a positioning call between a write and a read.
    void SwitchTo(ELastOp op);

    std::unique_ptr<wxFFile> m_ioFile;
    ELastOp m_lastOp = ELastOp::eNone;
    mutable int m_systemError = 0;
};

} // namespace FileStream
} // namespace Brask
