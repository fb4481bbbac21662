// The VSP pack, an older container, read only: a 22-byte pack header (magic
// "QVSP", a version word, a checksum over everything after it) followed by a
// 103-byte map header (map type, main type, minor version, entry). All fields
// are big-endian. The stream presents the whole file, headers included.
//
// The header readers and the static tests work through the virtual interface
// of any input stream, so they also read a pack held in a BIN payload. They
// never read past the stream's end: a stream too short for a header is not a
// pack (7). A file too short for both headers (under 125 bytes) does not open
// (7).
//
// Threads: a stream belongs to one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include <wx/stream.h>

#include "Brask/FileStream/FileStream.h"

namespace Brask {
namespace FileStream {

struct SVSPHeader {
    static constexpr size_t kSize = 22;

    char magic[4] = {0, 0, 0, 0};
    uint16_t version = 0;  // three decimal digits, one per 4 bits: 0x450 is 450
    uint32_t checksum = 0; // sum of every byte from offset 22 to the end
    uint8_t rest[12] = {}; // not interpreted
};

struct SMapHeader {
    static constexpr size_t kOffset = SVSPHeader::kSize;
    static constexpr size_t kSize = 103;

    uint16_t mapType = 0;
    uint8_t mainType = 0;     // becomes the bank
    uint8_t minorVersion = 0; // tens digit of the content version
    uint8_t entry = 0;        // entry number plus 1; 0 = none
};

// Reads the pack header from position 0 and returns to the position the stream
// had. False (and a zeroed header) when 22 bytes cannot be read.
bool ReadVSPHeader(wxInputStream& stream, SVSPHeader& header);
// 7 for a magic other than "QVSP", 8 for a version word outside the accepted
// set (0x423 to 0x430, 0x440, 0x450), else 0.
int VerifyVSPHeader(const SVSPHeader& header);
// Reads the map header from position 22 and returns to the position the
// stream had. False (and a zeroed header) when 103 bytes cannot be read.
bool ReadMapHeader(wxInputStream& stream, SMapHeader& header);
// Map types 0x407 to 0x430, 0x440 and 0x450.
bool IsMapTypeAccepted(uint16_t mapType);

class CVSPFileInputStream : public CVektFileInputStreamBase {
public:
    static constexpr int64_t kMinFileSize = SVSPHeader::kSize + SMapHeader::kSize;

    // Opens the pack; with eVerifyOnOpen its checksum is proven first (3 when
    // it does not match, the metadata then stays unfilled). 2 when the headers
    // are not valid, 7 for a file too short to hold them.
    CVSPFileInputStream(const wxString& fileName, CMetaData& metaData, EVerify verify);

    EStreamType GetStreamType() const override { return eStreamVSP; }

    // A valid pack header: magic "QVSP" and an accepted version word.
    static bool S_IsVSP(wxInputStream& stream);
    // The map header's main type: 0, or 7/8 as the header tests give them.
    static int S_GetMainType(wxInputStream& stream, int& mainType);
    // The content version: format x 100 + minor version x 10 (0x450 with minor
    // version 2 gives 520). 8 for packs of versions other than 0x440 and 0x450.
    static int S_GetVersion(wxInputStream& stream, unsigned& version);

    // Sums the bytes from offset 22 to the end in 64 KiB blocks: 0 when the sum
    // equals the expected value, else 3 (also when the file cannot be read).
    int VerifyChecksum(uint32_t expected);
    // Fills the metadata from both headers: 0, 2 when they are not valid, or
    // the stream's result when that is not 0 (the metadata is then untouched).
    int PopulateMetaData();

private:
    uint32_t m_fileSize = 0;
};

} // namespace FileStream
} // namespace Brask
