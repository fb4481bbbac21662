/*
 * Reads VSP packs. Small helpers decode big-endian fields and read at fixed positions while
 * keeping the stream's position, and the header readers and tests build on them. The constructor
 * measures the file, can prove the checksum over the raw FILE, and then fills the caller's
 * metadata from both headers. m_result holds the first failure, and once it is set
 * PopulateMetaData changes nothing. The static S_ functions accept any wxInputStream and test the
 * pack header before the map header.
 */
#include "Brask/FileStream/VSPFileStream.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <wx/filename.h>

#include "Brask/FileStream/RawFile.h"
#include "Brask/FileSystem/FileSystem.h"
#include "Brask/Thread/StopRequest.h"
#include "Pexa/Checksum.h"

namespace Brask {
namespace FileStream {

namespace {

constexpr char kMagic[4] = {'Q', 'V', 'S', 'P'};
constexpr size_t kChecksumBlockSize = 64 * 1024;

uint16_t GetU16BE(const uint8_t* p)
{
    // p[0] is promoted to int before the shift: bytes 0x04 0x50 give 0x0450.
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

uint32_t GetU32BE(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
        (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

// Reads count bytes at position; the stream returns to where it was.
bool ReadAt(wxInputStream& stream, wxFileOffset position, uint8_t* bytes, size_t count)
{
    // The old position is taken first so the caller's position survives; when TellI fails
    // (wxInvalidOffset), the stream stays wherever the read ended.
    const wxFileOffset old = stream.TellI();
    bool ok = stream.SeekI(position) == position;
    if (ok) {
        stream.Read(bytes, count);
        // A short read at the stream's end counts as failure, which is why a stream too short for
        // a header is not a pack.
        ok = stream.LastRead() == count;
    }
    if (old != wxInvalidOffset)
        stream.SeekI(old);
    return ok;
}

bool IsVersionAccepted(uint16_t version)
{
    return (version >= 0x423 && version <= 0x430) || version == 0x440 || version == 0x450;
}

} // namespace

bool ReadVSPHeader(wxInputStream& stream, SVSPHeader& header)
{
    header = SVSPHeader();
    uint8_t bytes[SVSPHeader::kSize];
    if (!ReadAt(stream, 0, bytes, sizeof bytes))
        return false;
    std::memcpy(header.magic, bytes, 4);
    header.version = GetU16BE(bytes + 4);
    header.checksum = GetU32BE(bytes + 6);
    std::memcpy(header.rest, bytes + 10, sizeof header.rest);
    return true;
}

int VerifyVSPHeader(const SVSPHeader& header)
{
    if (std::memcmp(header.magic, kMagic, sizeof kMagic) != 0)
        return eFileBadMagic;
    if (!IsVersionAccepted(header.version))
        return eFileBadVersion;
    return eFileOK;
}

bool ReadMapHeader(wxInputStream& stream, SMapHeader& header)
{
    header = SMapHeader();
    uint8_t bytes[SMapHeader::kSize];
    if (!ReadAt(stream, SMapHeader::kOffset, bytes, sizeof bytes))
        return false;
    header.mapType = GetU16BE(bytes);
    header.mainType = bytes[2];
    header.minorVersion = bytes[4];
    // Offset 102 is the last of the 103 map bytes, file offset 22 + 102 = 124.
    header.entry = bytes[102];
    return true;
}

bool IsMapTypeAccepted(uint16_t mapType)
{
    return (mapType >= 0x407 && mapType <= 0x430) || mapType == 0x440 || mapType == 0x450;
}

// ---------------------------------------------------------------------------
// CVSPFileInputStream

CVSPFileInputStream::CVSPFileInputStream(const wxString& fileName, CMetaData& metaData, EVerify verify)
    : CVektFileInputStreamBase(fileName, metaData)
{
    m_result = eFileOK;
    const int64_t size = Raw::Size(File());
    if (!IsFileUsable() || size < 0) {
        m_result = eFileStreamBroken;
        return;
    }
    // Clamped to 32 bits: a file larger than 4 GiB records 0xFFFFFFFF, and the checksum pass then
    // covers only that many bytes.
    m_fileSize = static_cast<uint32_t>(std::min<int64_t>(size, 0xFFFFFFFFll));
    // kMinFileSize is 22 + 103 = 125, so a 124-byte file stops here and the metadata is left
    // untouched.
    if (size < kMinFileSize) {
        m_result = eFileBadMagic; // cannot hold the pack and map headers
        return;
    }

    if (verify == eVerifyOnOpen) {
        // Only the checksum field plays a part here, not magic or version.
        SVSPHeader header;
        // The read result is ignored; a failed read leaves a zeroed header, so the expected
        // checksum is then 0.
        ReadVSPHeader(*this, header);
        const int check = VerifyChecksum(header.checksum);
        if (check != eFileOK)
            m_result = check;
    }

    if (!wxFFileInputStream::IsOk() || !IsFileUsable()) {
        const int error = GetLastError();
        // An error reported by the base replaces any checksum result.
        m_result = error != eFileOK ? error : eFileStreamBroken;
        return;
    }

    // Rewinds before the headers are read; PopulateMetaData reads at fixed positions and rewinds
    // again when it is done.
    SeekI(0);
    const int populated = PopulateMetaData();
    // A pack whose headers are not valid is not reported as usable.
    if (m_result == eFileOK && populated != eFileOK)
        m_result = populated;

    // An error state left by the header reads overrides every earlier code, the checksum result
    // included.
    if (!wxFFileInputStream::IsOk() || !IsFileUsable())
        m_result = eFileStreamBroken;
}

bool CVSPFileInputStream::S_IsVSP(wxInputStream& stream)
{
    SVSPHeader header;
    // Only magic and version are tested; the map header is not read.
    return ReadVSPHeader(stream, header) && VerifyVSPHeader(header) == eFileOK;
}

namespace {
// Both headers of a pack, checked: eFileOK, or why the stream holds no pack.
int ReadCheckedHeaders(wxInputStream& stream, SVSPHeader& header, SMapHeader& map)
{
    // A short read of either header is reported as bad magic, and a rejected map type as a bad
    // version.
    if (!ReadVSPHeader(stream, header))
        return eFileBadMagic;
    const int check = VerifyVSPHeader(header);
    if (check != eFileOK)
        return check;
    if (!ReadMapHeader(stream, map))
        return eFileBadMagic;
    if (!IsMapTypeAccepted(map.mapType))
        return eFileBadVersion;
    return eFileOK;
}
} // namespace

int CVSPFileInputStream::S_GetMainType(wxInputStream& stream, int& mainType)
{
    SVSPHeader header;
    SMapHeader map;
    const int check = ReadCheckedHeaders(stream, header, map);
    if (check != eFileOK)
        return check;
    mainType = map.mainType;
    return eFileOK;
}

int CVSPFileInputStream::S_GetVersion(wxInputStream& stream, unsigned& version)
{
    SVSPHeader header;
    SMapHeader map;
    const int check = ReadCheckedHeaders(stream, header, map);
    if (check != eFileOK)
        return check;
    unsigned format = 0;
    // A version word that GetFormat cannot map fails with the version code, and `version` is not
    // written.
    if (!Pexa::Piano::GetFormat(Pexa::Piano::Version2BCD(header.version), format))
        return eFileBadVersion;
    // The units digit is always 0.
    version = format * 100 + map.minorVersion * 10u;
    return eFileOK;
}

int CVSPFileInputStream::VerifyChecksum(uint32_t expected)
{
    FILE* file = File();
    const int64_t old = Raw::Tell(file);
    // The raw FILE is moved directly, outside the wx stream; its position is saved here and
    // restored after the pass, on success and on failure.
    if (old < 0 || m_fileSize < SVSPHeader::kSize || !Raw::SeekTo(file, SVSPHeader::kSize))
        return eFileCheckFailed;

    // The buffer holds at most 64 KiB: for a 100 000-byte file it holds 65 536 bytes, and the loop
    // sums 65 536 and then 34 442 bytes. When nothing follows the header, the buffer is empty and
    // the sum stays 0.
    std::vector<uint8_t> buffer(std::min<size_t>(kChecksumBlockSize, m_fileSize - SVSPHeader::kSize));
    uint32_t sum = 0;
    int64_t remaining = static_cast<int64_t>(m_fileSize) - static_cast<int64_t>(SVSPHeader::kSize);
    bool readAll = true;
    while (remaining > 0) {
        const size_t want = static_cast<size_t>(std::min<int64_t>(remaining, buffer.size()));
        // A stop request ends the pass like a short read, so it yields the failure code rather
        // than a partial match.
        if (Thread::IsStopRequested() || Raw::Read(file, buffer.data(), want) != want) {
            readAll = false;
            break;
        }
        // The running sum is passed back in, so the blocks chain into one checksum over all the
        // bytes.
        sum = Pexa::Checksum::Get32(buffer.data(), static_cast<unsigned>(want), sum);
        remaining -= static_cast<int64_t>(want);
    }
    Raw::SeekTo(file, old);
    return readAll && sum == expected ? eFileOK : eFileCheckFailed;
}

int CVSPFileInputStream::PopulateMetaData()
{
    // A failed checksum leaves m_result set, so the metadata stays unfilled.
    if (m_result != eFileOK)
        return m_result;
    SVSPHeader header;
    if (!ReadVSPHeader(*this, header) || VerifyVSPHeader(header) != eFileOK)
        return eFileBadContent;
    SMapHeader map;
    if (!ReadMapHeader(*this, map) || !IsMapTypeAccepted(map.mapType))
        return eFileBadContent;

    // The file name without its folder or extension.
    m_metaData.SetName(wxFileName(m_fileName).GetName());
    m_metaData.SetSize(m_fileSize);
    m_metaData.SetDate(FileSystem::Fix_GetModificationTime(m_fileName));
    m_metaData.SetBank(map.mainType);
    // An entry byte of 5 gives entry 4.
    m_metaData.SetEntry(static_cast<uint32_t>(map.entry) - 1u); // 0 (none) gives 0xFFFFFFFF
    m_metaData.SetCategory(CMetaData::kNone);
    m_metaData.SetVersion(header.version);
    m_metaData.SetFileType(FileSystem::CFileType::s_kVSP);
    // Leaves the stream at its start for the caller.
    SeekI(0);
    return eFileOK;
}

} // namespace FileStream
} // namespace Brask
