/*
 * Reads and writes BIN container files. Each has a little-endian header, a payload, and in version
 * 0 a two-byte CRC16 footer; version 1 instead carries a CRC32 of the payload in a longer header.
 * CBINHeader parses and builds the header bytes, CBINFooter reads the footer, and S_CalcCRC
 * computes both checksums in one pass while restoring the file position. The input stream shows
 * only the payload, with positions relative to its start, and checks the CRC on open or lazily
 * when the metadata asks. The output stream leaves room for the header and takes the payload. On
 * Close it writes the header, then in version 0 appends a CRC16 footer computed over the whole
 * file.
 */
#include "Brask/FileStream/BINFileStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <wx/filename.h>

#include "Brask/FileStream/RawFile.h"
#include "Brask/FileSystem/FileSystem.h"
#include "Brask/Thread/StopRequest.h"
#include "Pexa/CRC.h"

namespace Brask {
namespace FileStream {

namespace {

constexpr char kMagic[4] = {'Q', 'B', 'I', 'N'};
constexpr int64_t kTooSmall = 25;            // files of this size or less cannot be BIN files
constexpr size_t kCRCBlockSize = 512 * 1024; // one buffer per pass

// A stream without a file yields a null FILE.
FILE* FileOf(const wxFFileInputStream& stream)
{
    const wxFFile* file = stream.GetFile();
    return file ? file->fp() : nullptr;
}

FILE* FileOf(const wxFFileOutputStream& stream)
{
    const wxFFile* file = stream.GetFile();
    return file ? file->fp() : nullptr;
}

// The bytes are little-endian: 0x34 then 0x12 give 0x1234.
uint16_t GetU16LE(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t GetU32LE(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
        (static_cast<uint32_t>(p[3]) << 24);
}

void PutU16LE(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void PutU32LE(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// A negative value stands for failure and maps to wxInvalidOffset.
wxFileOffset ToOffset(int64_t value)
{
    return value < 0 ? wxInvalidOffset : static_cast<wxFileOffset>(value);
}

// base + offset, or -1 when that would overflow or go below 0.
int64_t AddOffset(int64_t base, int64_t offset)
{
    int64_t sum = 0;
    if (__builtin_add_overflow(base, offset, &sum) || sum < 0)
        return -1;
    return sum;
}

} // namespace

// ---------------------------------------------------------------------------
// CBINHeader

bool CBINHeader::HasMagic() const
{
    return std::memcmp(magic, kMagic, sizeof kMagic) == 0;
}

int CBINHeader::Read(wxFFileInputStream& stream)
{
    FILE* file = FileOf(stream);
    const int64_t size = Raw::Size(file);
    if (size < 0)
        return m_result = eFileStreamBroken;
    if (size <= kTooSmall)
        return m_result = eFileTooSmall;

    // Both header sizes in one read; a short file gives what it holds.
    uint8_t bytes[kSizeV1] = {};
    // A file shorter than the long header is read only as far as it goes and the rest of the
    // buffer stays zero. Parse then uses size to decide whether the long fields count.
    const size_t want = static_cast<size_t>(std::min<int64_t>(size, kSizeV1));
    if (!Raw::SeekTo(file, 0))
        return m_result = eFileSeekError;
    if (Raw::Read(file, bytes, want) != want)
        return m_result = eFileReadError;
    return Parse(bytes, size);
}

int CBINHeader::Parse(const uint8_t* bytes, int64_t size)
{
    if (size <= kTooSmall)
        return m_result = eFileTooSmall;
    // Every short-header field is copied before any check, so after a failed result HasMagic still
    // tells whether the magic matched. S_IsBIN relies on this.
    std::memcpy(magic, bytes, 4);
    headerVersion = GetU32LE(bytes + 4);
    std::memcpy(type, bytes + 8, 4);
    bank = GetU16LE(bytes + 12);
    // entry is signed, so 0xFFFF reads as -1.
    entry = static_cast<int16_t>(GetU16LE(bytes + 14));
    category = GetU32LE(bytes + 16);
    version = GetU32LE(bytes + 20);

    if (!HasMagic())
        return m_result = eFileBadMagic;
    // Only header versions 0 and 1 are accepted.
    if (headerVersion == 1) {
        // The long header must fit inside the file before it is read.
        if (size < static_cast<int64_t>(kSizeV1))
            return m_result = eFileTooSmall;
        payloadCRC = GetU32LE(bytes + 24);
        std::memcpy(reserved, bytes + 28, sizeof reserved);
    } else if (headerVersion != 0) {
        return m_result = eFileBadVersion;
    }
    return m_result = eFileOK;
}

size_t CBINHeader::Store(uint8_t* bytes)
{
    // This also refreshes the object's own magic and reserved bytes. The CRC slot at byte 24 is
    // filled in every version, but only GetHeaderSize() bytes of the buffer reach the file.
    std::memcpy(magic, kMagic, sizeof kMagic);
    std::memset(reserved, 0, sizeof reserved);

    std::memset(bytes, 0, kSizeV1);
    std::memcpy(bytes, magic, 4);
    PutU32LE(bytes + 4, headerVersion);
    std::memcpy(bytes + 8, type, 4);
    PutU16LE(bytes + 12, bank);
    PutU16LE(bytes + 14, static_cast<uint16_t>(entry));
    PutU32LE(bytes + 16, category);
    PutU32LE(bytes + 20, version);
    PutU32LE(bytes + 24, payloadCRC);
    return GetHeaderSize();
}

int CBINHeader::Write(wxFFileOutputStream& stream)
{
    uint8_t bytes[kSizeV1];
    const size_t size = Store(bytes);
    FILE* file = FileOf(stream);
    // The header is written at offset 0, which leaves the file position after it; WriteHeader
    // restores the caller's position.
    if (!Raw::SeekTo(file, 0))
        return m_result = eFileSeekError;
    if (Raw::Write(file, bytes, size) != size)
        return m_result = eFileWriteError;
    return m_result = eFileOK;
}

// ---------------------------------------------------------------------------
// CBINFooter

int CBINFooter::Read(wxFFileInputStream& stream)
{
    // The footer is the file's last two bytes, read as a little-endian CRC16. The caller's
    // position is restored whatever the read gives, so an open stream is not disturbed.
    FILE* file = FileOf(stream);
    const int64_t size = Raw::Size(file);
    if (size < 0)
        return eFileStreamBroken;
    if (size < 2)
        return eFileTooSmall;
    const int64_t old = Raw::Tell(file);
    if (!Raw::SeekTo(file, size - 2))
        return eFileSeekError;
    uint8_t bytes[2];
    const size_t got = Raw::Read(file, bytes, sizeof bytes);
    Raw::SeekTo(file, old);
    if (got != sizeof bytes)
        return eFileReadError;
    crc = GetU16LE(bytes);
    return eFileOK;
}

// ---------------------------------------------------------------------------
// S_CalcCRC

int S_CalcCRC(wxFFileInputStream& stream, int64_t skip, int64_t tail, uint16_t* crc16, uint32_t* crc32)
{
    // Makes one pass over the file's first size - tail bytes. The CRC16 covers all of them, while
    // the CRC32 covers only bytes at positions skip and beyond.
    Pexa::CRC::CCRC16 c16;
    Pexa::CRC::CCRC32X c32;
    FILE* file = FileOf(stream);
    const int64_t old = Raw::Tell(file);
    const int64_t size = Raw::Size(file);

    int result = eFileOK;
    if (old < 0 || size < 0) {
        result = eFileStreamBroken;
    } else {
        const int64_t length = size - tail;
        // A length of 0 or less reads nothing and returns the checksums' initial values with
        // eFileOK.
        if (length > 0) {
            if (!Raw::SeekTo(file, 0)) {
                result = eFileSeekError;
            } else {
                std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(length, kCRCBlockSize)));
                int64_t done = 0;
                while (done < length) {
                    const size_t want = static_cast<size_t>(std::min<int64_t>(length - done, buffer.size()));
                    // A stop leaves the check unproven, as a read failure would.
                    if (Thread::IsStopRequested() || Raw::Read(file, buffer.data(), want) != want) {
                        result = eFileReadError;
                        break;
                    }
                    // For example, skip 24 and a first block of 524288 bytes give from = 24, so
                    // the first 24 bytes feed only the CRC16. Every later block has done >= skip
                    // and from = 0.
                    const size_t from = done < skip ? static_cast<size_t>(std::min<int64_t>(skip - done, want)) : 0;
                    if (crc16 && crc32) {
                        // Both from one pass over the bytes behind the skipped ones.
                        c16.CalcBuffer(buffer.data(), static_cast<unsigned>(from));
                        Pexa::CRC::CalcBuffers(c16, c32, buffer.data() + from, want - from);
                    } else if (crc16) {
                        c16.CalcBuffer(buffer.data(), static_cast<unsigned>(want));
                    } else if (crc32) {
                        c32.CalcBuffer(buffer.data() + from, static_cast<unsigned>(want - from));
                    }
                    done += static_cast<int64_t>(want);
                }
            }
        }
        if (!Raw::SeekTo(file, old) && result == eFileOK)
            result = eFileSeekError;
    }
    // The outputs are set even on failure, holding only the bytes processed so far.
    if (crc16)
        *crc16 = c16.Get();
    if (crc32)
        *crc32 = c32.Get();
    return result;
}

// ---------------------------------------------------------------------------
// CBINFileInputStream

CBINFileInputStream::CBINFileInputStream(const wxString& fileName, CMetaData& metaData, EVerify verify)
    : CVektFileInputStreamBase(fileName, metaData), m_header(new CBINHeader())
{
    Init(verify, false);
}

CBINFileInputStream::CBINFileInputStream(FILE* file, const wxString& fileName, CMetaData& metaData, EVerify verify)
    : CVektFileInputStreamBase(file, fileName, metaData), m_header(new CBINHeader())
{
    Init(verify, true);
}

void CBINFileInputStream::Init(EVerify verify, bool takenOver)
{
    // The size is clamped so a failed size query gives an empty payload rather than a negative
    // one. The failure itself is still rejected just below.
    m_fileSize = std::max<int64_t>(0, Raw::Size(File()));
    m_check = eNotChecked;
    m_result = eFileOK;
    if (!IsFileUsable() || Raw::Size(File()) < 0) {
        m_result = eFileCannotOpen;
        return;
    }

    const int header = m_header->Read(*this);
    if (header != eFileOK) {
        m_result = header;
        return;
    }

    // A version 1 header carries the payload CRC, which is taken as given until VerifyCRC runs. A
    // version 0 CRC exists only after scanning the file, so the metadata asks this stream for it
    // later.
    if (m_header->headerVersion == 1) {
        m_metaData.SetCRC(m_header->payloadCRC);
    } else {
        // Computed by the check, now or on first request.
        m_metaData.SetCRC(CMetaData::kNone);
        m_metaData.SetLazyCRC(this);
    }

    if (verify == eVerifyOnOpen && !VerifyCRC()) {
        m_result = eFileCheckFailed;
        return;
    }

    if (!wxFFileInputStream::IsOk() || !IsFileUsable()) {
        const int error = GetLastError();
        m_result = error != eFileOK ? error : eFileStreamBroken;
        return;
    }

    // The size is capped at 0xFFFFFFFE so that payloads of 4 GiB or more still fit the 32-bit
    // metadata field.
    const uint32_t payloadSize = static_cast<uint32_t>(std::min<int64_t>(PayloadSize(), 0xFFFFFFFEll));
    m_metaData.SetName(wxFileName(m_fileName).GetName());
    m_metaData.SetSize(payloadSize);
    // A stream built on a FILE takes the time from the handle; one built from a name takes it from
    // the name.
    m_metaData.SetDate(takenOver ? FileSystem::Fix_GetModificationTime(File())
                                 : FileSystem::Fix_GetModificationTime(m_fileName));
    m_metaData.SetBank(m_header->bank);
    // The sign is kept through the widening: an entry of -1 becomes 0xFFFFFFFF.
    m_metaData.SetEntry(static_cast<uint32_t>(static_cast<int32_t>(m_header->entry)));
    m_metaData.SetCategory(m_header->category);
    m_metaData.SetVersion(m_header->version);
    m_metaData.SetFileType(FileSystem::CFileType(FileSystem::CFileType::Ext2Type(m_header->type)));

    // Payload position 0, also for an empty payload (where SeekI(0) is refused).
    if (!Raw::SeekTo(File(), HeaderSize()) || !IsFileUsable()) {
        m_result = eFileStreamBroken;
        return;
    }
    // m_position is an absolute file offset, and payload offsets are m_position - HeaderSize().
    m_position = HeaderSize();
}

CBINFileInputStream::~CBINFileInputStream()
{
    // The record must never call into a destroyed stream.
    if (m_metaData.GetLazyCRC() == static_cast<CMetaData::ILazyCRC*>(this))
        m_metaData.SetLazyCRC(nullptr);
}

bool CBINFileInputStream::S_IsBIN(wxFFileInputStream& stream)
{
    CBINHeader header;
    // eFileBadVersion counts because Parse checks the magic before the version.
    const int result = header.Read(stream);
    // A version 1 header too long for its file is still a BIN file, a broken one.
    return result == eFileOK || result == eFileBadVersion || (result == eFileTooSmall && header.HasMagic());
}

int64_t CBINFileInputStream::PayloadEnd() const
{
    // The result is floored at the header size, so a file shorter than header plus footer has an
    // empty payload, never a negative one.
    return std::max<int64_t>(HeaderSize(), m_fileSize - FooterSize());
}

int64_t CBINFileInputStream::PayloadSize() const
{
    return PayloadEnd() - HeaderSize();
}

bool CBINFileInputStream::VerifyCRC()
{
    // Only a good result is cached; a failed check runs again on the next call.
    if (m_check == eCheckedGood)
        return true;
    if (m_header->GetResult() != eFileOK)
        return false; // no valid header: nothing to check against
    const bool good = m_header->headerVersion == 1 ? VerifyBinCRC() : VerifyTotalCRC();
    m_check = good ? eCheckedGood : eCheckedBad;
    return good;
}

bool CBINFileInputStream::VerifyTotalCRC()
{
    uint16_t crc16 = 0;
    uint32_t crc32 = 0;
    // The CRC16 covers everything but the two-byte footer, header included. The CRC32 covers only
    // the payload after the short header.
    if (S_CalcCRC(*this, CBINHeader::kSizeV0, 2, &crc16, &crc32) != eFileOK)
        return false;
    CBINFooter footer;
    if (footer.Read(*this) != eFileOK || footer.crc != crc16)
        return false;
    // Only a proven CRC is handed to the metadata.
    m_verifiedCRC = crc32;
    m_metaData.SetCRC(crc32);
    return true;
}

bool CBINFileInputStream::VerifyBinCRC()
{
    uint32_t crc32 = 0;
    // The CRC32 runs from the end of the long header to the end of the file and is compared with
    // the header's stored value.
    if (S_CalcCRC(*this, CBINHeader::kSizeV1, 0, nullptr, &crc32) != eFileOK)
        return false;
    if (crc32 != m_header->payloadCRC)
        return false;
    m_verifiedCRC = crc32;
    return true;
}

uint32_t CBINFileInputStream::CalcBinCRC()
{
    uint32_t crc32 = 0;
    if (S_CalcCRC(*this, HeaderSize(), FooterSize(), nullptr, &crc32) != eFileOK)
        return CMetaData::kNone;
    return crc32;
}

int CBINFileInputStream::LazyCRC_GetCRC(uint32_t* crc)
{
    uint32_t value = CMetaData::kNone;
    int result = eFileOK;
    // Until a check succeeds, the check itself supplies the CRC. After one has succeeded, the
    // payload CRC is computed afresh between header and footer.
    if (m_check != eCheckedGood) {
        if (VerifyCRC())
            value = m_verifiedCRC;
        else
            result = eFileCheckFailed;
    } else {
        value = CalcBinCRC();
    }
    // kNone also serves as the failure marker, so a value equal to it is reported as
    // eFileReadError.
    if (result == eFileOK && value == CMetaData::kNone)
        result = eFileReadError;
    if (crc)
        *crc = value;
    return result;
}

wxInputStream& CBINFileInputStream::Read(void* buffer, size_t size)
{
    m_lastcount = 0;
    FILE* file = File();
    if (!file || m_result != eFileOK) {
        m_lasterror = wxSTREAM_READ_ERROR;
        return *this;
    }
    // Never past the payload: the footer stays invisible.
    const int64_t remaining = std::max<int64_t>(0, PayloadEnd() - m_position);
    // For example, a payload end of 1000, position 990 and a request for 64 bytes read 10 bytes
    // and flag EOF.
    const size_t count = static_cast<size_t>(std::min<uint64_t>(size, static_cast<uint64_t>(remaining)));
    if (count == 0) {
        if (size > 0)
            m_lasterror = wxSTREAM_EOF;
        return *this;
    }
    // The stream seeks only when something else, such as a CRC pass, has moved the FILE position.
    if (Raw::Tell(file) != m_position && !Raw::SeekTo(file, m_position)) {
        m_lasterror = wxSTREAM_READ_ERROR;
        return *this;
    }
    const size_t got = Raw::Read(file, buffer, count);
    m_position += static_cast<int64_t>(got);
    m_lastcount = got;
    // A short read counts as an error only when ferror is set; otherwise it is EOF.
    if (got < count)
        m_lasterror = std::ferror(file) ? wxSTREAM_READ_ERROR : wxSTREAM_EOF;
    else if (count < size)
        m_lasterror = wxSTREAM_EOF;
    return *this;
}

wxFileOffset CBINFileInputStream::SeekI(wxFileOffset pos, wxSeekMode mode)
{
    if (!File() || m_result != eFileOK)
        return wxInvalidOffset;
    int64_t target = pos;
    if (mode == wxFromCurrent)
        target = AddOffset(m_position - HeaderSize(), pos);
    else if (mode == wxFromEnd)
        target = AddOffset(PayloadSize(), pos);
    // Targets at or past the payload size are refused, so seeking to the exact end fails and an
    // empty payload allows no seek. For example, with a payload of 100, SeekI(-1, wxFromEnd) gives
    // 99, while SeekI(0, wxFromEnd) gives 100 and is refused.
    if (target < 0 || target >= PayloadSize())
        return wxInvalidOffset;
    if (!Raw::SeekTo(File(), HeaderSize() + target))
        return wxInvalidOffset;
    m_position = HeaderSize() + target;
    // A successful seek clears an earlier EOF so reading can resume; other errors stay.
    if (m_lasterror == wxSTREAM_EOF)
        m_lasterror = wxSTREAM_NO_ERROR;
    return target;
}

wxFileOffset CBINFileInputStream::TellI() const
{
    if (!File() || m_result != eFileOK)
        return wxInvalidOffset;
    return m_position - HeaderSize();
}

bool CBINFileInputStream::Eof() const
{
    return !File() || m_result != eFileOK || m_position >= PayloadEnd();
}

bool CBINFileInputStream::IsOk() const
{
    return m_result == eFileOK && wxFFileInputStream::IsOk() && IsFileUsable();
}

bool CBINFileInputStream::CanRead() const
{
    return !Eof();
}

size_t CBINFileInputStream::GetSize() const
{
    return m_result == eFileOK ? static_cast<size_t>(PayloadSize()) : 0;
}

wxFileOffset CBINFileInputStream::GetLength() const
{
    return m_result == eFileOK ? PayloadSize() : wxInvalidOffset;
}

// ---------------------------------------------------------------------------
// CBINFileOutputStream

CBINFileOutputStream::CBINFileOutputStream(const wxString& fileName, const CMetaData& metaData, EVersion version)
    : CVektFileStreamBase(fileName), CIOFileStream(fileName, "w+b"), m_header(new CBINHeader()), m_metaData(metaData)
{
    Init(version);
}

CBINFileOutputStream::CBINFileOutputStream(FILE* file, const wxString& fileName, const CMetaData& metaData,
                                           EVersion version)
    : CVektFileStreamBase(fileName), CIOFileStream(file, fileName), m_header(new CBINHeader()), m_metaData(metaData)
{
    Init(version);
}

void CBINFileOutputStream::Init(EVersion version)
{
    // Anything but eVersion1 selects the short, footer-sealed version 0 layout.
    m_header->headerVersion = version == eVersion1 ? 1 : 0;
    if (!File()) {
        m_result = eFileCannotOpen;
        return;
    }
    // The header's bytes stay unwritten until Close.
    m_result = OnSysSeek(HeaderSize(), wxFromStart) == HeaderSize() ? eFileOK : eFileSeekError;
}

CBINFileOutputStream::~CBINFileOutputStream() = default;

wxFileOffset CBINFileOutputStream::SeekO(wxFileOffset pos, wxSeekMode mode)
{
    if (!File())
        return wxInvalidOffset;
    int64_t target = pos;
    if (mode == wxFromCurrent)
        target = AddOffset(TellO(), pos);
    else if (mode == wxFromEnd)
        target = AddOffset(GetLength(), pos);
    if (target < 0)
        return wxInvalidOffset; // the header is not the payload's to overwrite
    // Payload offsets map to file offsets past the header, and a sum that would overflow is
    // refused.
    const int64_t filePosition = AddOffset(HeaderSize(), target);
    if (filePosition < 0 || OnSysSeek(filePosition, wxFromStart) != filePosition)
        return wxInvalidOffset;
    return target;
}

wxFileOffset CBINFileOutputStream::TellO() const
{
    const wxFileOffset position = OnSysTell();
    return position == wxInvalidOffset ? wxInvalidOffset : position - HeaderSize();
}

wxFileOffset CBINFileOutputStream::GetLength() const
{
    const int64_t size = Raw::Size(File());
    // The length is floored at 0 while the file is still shorter than the header.
    return size < 0 ? wxInvalidOffset : ToOffset(std::max<int64_t>(0, size - HeaderSize()));
}

int CBINFileOutputStream::WriteHeader()
{
    // The type's text form, cut to four characters and zero-padded.
    const char* chars = m_metaData.GetFileType().GetChars();
    std::memset(m_header->type, 0, sizeof m_header->type);
    // At most four characters are copied, stopping at the first NUL, so a two-character type
    // leaves two zero bytes.
    for (size_t i = 0; i < sizeof m_header->type && chars[i] != 0; ++i)
        m_header->type[i] = chars[i];
    m_header->version = m_metaData.GetVersion();
    m_header->category = m_metaData.GetCategory();
    // Only the low 16 bits are kept: an entry of 0xFFFFFFFF is stored as -1.
    m_header->bank = static_cast<uint16_t>(m_metaData.GetBank() & 0xFFFF);
    m_header->entry = static_cast<int16_t>(static_cast<uint16_t>(m_metaData.GetEntry() & 0xFFFF));

    int result = eFileOK;
    if (m_header->headerVersion == 1)
        result = UpdateHeaderBinCRC(); // always from the bytes written, never a caller's value
    if (result == eFileOK) {
        // Header::Write moves the file to offset 0, so the position is saved and restored
        // afterwards.
        const wxFileOffset position = OnSysTell();
        result = m_header->Write(*this);
        if (result == eFileOK && position != wxInvalidOffset)
            OnSysSeek(position, wxFromStart);
    }
    m_result = result;
    return result;
}

int CBINFileOutputStream::UpdateHeaderBinCRC()
{
    // No footer exists while the file is open: the payload runs to the end.
    uint32_t crc32 = 0;
    // A tail of 0 makes the CRC cover every byte after the header.
    if (S_CalcCRC(*this, HeaderSize(), 0, nullptr, &crc32) != eFileOK)
        return eFileStreamBroken;
    m_header->payloadCRC = crc32;
    return eFileOK;
}

int CBINFileOutputStream::UpdateTotalCRC()
{
    // The pass moves the file's position, which flushes the buffered bytes
    // first: a failed flush fails the pass, and no footer seals the file then.
    uint16_t crc16 = 0;
    // The CRC16 covers the whole file, header included, so WriteHeader must run first; Close keeps
    // that order.
    int result = S_CalcCRC(*this, 0, 0, &crc16, nullptr);
    if (result != eFileOK) {
        result = eFileStreamBroken;
    } else {
        uint8_t bytes[2];
        PutU16LE(bytes, crc16);
        FILE* raw = File();
        // errno is cleared so that NoteSystemError sees only this seek or write's error.
        errno = 0;
        // Whence 2 is the end of the file, where the two footer bytes are appended.
        if (Raw::Seek(raw, 0, 2) < 0 || Raw::Write(raw, bytes, sizeof bytes) != sizeof bytes) {
            NoteSystemError(errno);
            result = eFileWriteError;
        }
    }
    m_result = result;
    return result;
}

int CBINFileOutputStream::PostClose()
{
    // Version 1 files get no footer; version 0 files are sealed with the CRC16.
    return m_header->headerVersion == 1 ? eFileOK : UpdateTotalCRC();
}

bool CBINFileOutputStream::PreserveFileDate(const wxDateTime& date)
{
    // An invalid date means there is no time to keep, which counts as success.
    if (!date.IsValid())
        return true;
    // Every byte must be written first, or its write would move the time on.
    if (!File() || std::fflush(File()) != 0)
        return false;
    return FileSystem::Fix_SetFileTimes(File(), date, date);
}

bool CBINFileOutputStream::Close()
{
    // A second Close writes nothing and reports the first outcome.
    if (m_closed)
        return m_result == eFileOK;
    m_closed = true;

    if (m_result != eFileOK) {
        CIOFileStream::Close();
        return false;
    }
    // A payload write that failed must not be sealed with valid check values.
    if (!CIOFileStream::IsOk()) {
        m_result = eFileWriteError;
        CIOFileStream::Close();
        return false;
    }
    // A failed header or footer closes the file unsealed and returns false.
    if (WriteHeader() != eFileOK || PostClose() != eFileOK) {
        CIOFileStream::Close();
        return false;
    }
    // The result is ignored, so a failed time update does not fail Close.
    PreserveFileDate(m_metaData.GetDate());
    if (!CIOFileStream::Close()) {
        m_result = eFileCloseFailed;
        return false;
    }
    return m_result == eFileOK;
}

} // namespace FileStream
} // namespace Brask
