// The BIN container: a little-endian header (24 bytes in header version 0,
// 44 in version 1) carrying type, bank, entry, category and content version,
// then the payload, and check values:
//   version 0: a 2-byte CRC-16 footer over every byte before it; the payload's
//              32-bit CRC is computed when the file is checked;
//   version 1: the payload's 32-bit CRC (CCRC32X) in the header; no footer.
// Both streams show the payload alone: position 0 is the first payload byte,
// header and footer are invisible; a read never returns footer bytes.
//
// Bad input: a file of 25 bytes or less, or a version 1 header in a file
// shorter than 44 bytes, is refused with 17 before anything past its end is
// read; wrong magic 7, unknown header version 8, a failed check 3.
//
// Threads: a stream belongs to one thread at a time. The input stream serves as
// the CRC hook of the caller's metadata record until it is destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include <wx/datetime.h>

#include "Brask/FileStream/FileStream.h"

namespace Brask {
namespace FileStream {

class CBINHeader {
public:
    static constexpr size_t kSizeV0 = 24;
    static constexpr size_t kSizeV1 = 44;

    CBINHeader() = default;

    // Reads the header from the start of the file: 17 (file of 25 bytes or
    // less, or a version 1 header that the file cannot hold), 7 (magic), 8
    // (header version), 11 (read failed), 15 (file not open), else 0. Does not
    // restore the position. The code is kept in the record too.
    int Read(wxFFileInputStream& stream);
    // The same from the file's first min(fileSize, 44) bytes, already read.
    int Parse(const uint8_t* bytes, int64_t fileSize);
    // Sets the magic and zeroes the reserved bytes, then writes 24 or 44 bytes
    // at the start of the file: 13 (cannot seek), 12 (short write), else 0.
    int Write(wxFFileOutputStream& stream);
    // The same bytes into memory (room for 44): sets the magic, zeroes the
    // reserved bytes and returns the header size.
    size_t Store(uint8_t* bytes);

    // 44 for header version 1, else 24.
    size_t GetHeaderSize() const { return headerVersion == 1 ? kSizeV1 : kSizeV0; }
    bool HasMagic() const;
    int GetResult() const { return m_result; }

    char magic[4] = {0, 0, 0, 0};
    uint32_t headerVersion = 0;
    char type[4] = {0, 0, 0, 0};
    uint16_t bank = 0;
    int16_t entry = 0;
    uint32_t category = 0;
    uint32_t version = 0;
    uint32_t payloadCRC = 0;   // header version 1 only
    uint8_t reserved[16] = {}; // header version 1 only; written as zero

private:
    int m_result = eFileOK;
};

class CBINFooter {
public:
    // Reads the last 2 bytes of the file and returns to the position it had:
    // 17 (file under 2 bytes), 13 (cannot seek), 11 (short read), else 0.
    int Read(wxFFileInputStream& stream);
    // The same from the file's first min(fileSize, 44) bytes, already read.
    int Parse(const uint8_t* bytes, int64_t fileSize);

    uint16_t crc = 0; // CRC-16 over every byte before the footer
};

// One sequential pass over the whole file, below any payload view, in blocks of
// at most 512 KiB: the CRC-16 takes every byte of the first size - tail bytes,
// the 32-bit CRC (CCRC32X) the same bytes but the first `skip`. Either output
// may be null. Returns to the position the file had. 0, or 11 when a block
// comes back short, 15 when the file is not open, 13 when the position cannot
// be restored. With nothing to read the CRCs keep 0xFFFF and 0.
int S_CalcCRC(wxFFileInputStream& stream, int64_t skip, int64_t tail, uint16_t* crc16, uint32_t* crc32);

class CBINFileInputStream : public CVektFileInputStreamBase, public CMetaData::ILazyCRC {
public:
    // Opens, reads and checks the header, fills the metadata and stands at
    // payload position 0. With eVerifyOnOpen the check values are proven first.
    CBINFileInputStream(const wxString& fileName, CMetaData& metaData, EVerify verify);
    // The same on a file open for reading (null: none), taken over under that
    // name; the date comes from the open file.
    CBINFileInputStream(FILE* file, const wxString& fileName, CMetaData& metaData, EVerify verify);
    ~CBINFileInputStream() override;

    EStreamType GetStreamType() const override { return eStreamBIN; }

    // More than 25 bytes beginning with "QBIN", whatever the header version.
    // Reads from position 0 and does not restore the position.
    static bool S_IsBIN(wxFFileInputStream& stream);

    // Proves the check values once; a failed check is repeated on the next call.
    bool VerifyCRC();
    bool VerifyTotalCRC();
    bool VerifyBinCRC();
    // The payload's 32-bit CRC; 0xFFFFFFFF when it cannot be computed.
    uint32_t CalcBinCRC();

    int LazyCRC_GetCRC(uint32_t* crc) override;

    // Payload view.
    using wxInputStream::Read;
    wxInputStream& Read(void* buffer, size_t size) override;
    wxFileOffset SeekI(wxFileOffset pos, wxSeekMode mode = wxFromStart) override;
    wxFileOffset TellI() const override;
    bool Eof() const override;
    bool IsOk() const override;
    bool CanRead() const override;
    size_t GetSize() const override;
    wxFileOffset GetLength() const override;

    const CBINHeader& GetHeader() const { return *m_header; }

private:
    enum ECheck {
        eNotChecked = 0,
        eCheckedGood = 1,
        eCheckedBad = 2
    };

    // Reads and checks the header and fills the metadata; the date comes from
    // the name, or from the open file for a file taken over.
    void Init(EVerify verify, bool takenOver);
    int64_t HeaderSize() const { return static_cast<int64_t>(m_header->GetHeaderSize()); }
    // File position of the payload's end: before the footer in version 0.
    int64_t PayloadEnd() const;
    int64_t PayloadSize() const;
    int64_t FooterSize() const { return m_header->headerVersion == 1 ? 0 : 2; }

    std::unique_ptr<CBINHeader> m_header;
    int64_t m_fileSize = 0;
    int64_t m_position = 0; // from the start of the file
    int m_check = eNotChecked;
    uint32_t m_verifiedCRC = CMetaData::kNone; // the payload CRC the last good check found
};

class CBINFileOutputStream : public CVektFileStreamBase, public CIOFileStream {
public:
    enum EVersion {
        eVersion0 = 0,
        eVersion1 = 1
    }; // other values behave as 0

    // Creates or truncates the file and stands at payload position 0; the
    // header is written on Close. The record must outlive the stream.
    CBINFileOutputStream(const wxString& fileName, const CMetaData& metaData, EVersion version = eVersion0);
    // The same on a new file open for reading and writing (a part file's),
    // taken over under that name.
    CBINFileOutputStream(FILE* file, const wxString& fileName, const CMetaData& metaData, EVersion version = eVersion0);
    ~CBINFileOutputStream() override;

    EStreamType GetStreamType() const override { return eStreamBIN; }

    // Writes the header, appends the footer (version 0), gives the file the
    // metadata's date and closes it, all through the open file (it is never
    // opened again by name). True when all of it worked.
    bool Close() override;
    // Payload view: offsets count from the first payload byte.
    wxFileOffset SeekO(wxFileOffset pos, wxSeekMode mode = wxFromStart) override;
    wxFileOffset TellO() const override;
    // The payload's length so far.
    wxFileOffset GetLength() const override;

    int WriteHeader();
    int UpdateHeaderBinCRC();
    // Appends the CRC-16 footer over every byte written before it.
    int UpdateTotalCRC();
    // Seals the file once its header is written: the footer in version 0.
    int PostClose();
    bool PreserveFileDate(const wxDateTime& date);

private:
    void Init(EVersion version);

    int64_t HeaderSize() const { return static_cast<int64_t>(m_header->GetHeaderSize()); }

    std::unique_ptr<CBINHeader> m_header;
    const CMetaData& m_metaData;
    bool m_closed = false;
};

} // namespace FileStream
} // namespace Brask
