// Common section ("hdr"): which editor made the instrument, which application
// converted it, its revision and three name texts with a flag. Format-1 files
// store no names; theirs, and a missing revision of format 2, come from the
// input file's name.
//
// Names are stored as the UTF-8 bytes of the text, at most 32 of them, in a
// 33-byte field. Bytes that are no valid UTF-8 are kept through a read and a
// write unchanged.
//
// Threads: one thread at a time per stream. A format 1 or 2 read creates the
// current conversion's legacy zone resolver.
#pragma once

#include "Brask/Codec/VQ1/VQ1SectionBase.h"

#include <wx/string.h>

namespace Brask {
namespace Codec {
namespace VQ1 {

class CSectionCommon : public CSectionGBase {
public:
    static constexpr unsigned kNameStrLen = 33;
    static constexpr unsigned kNameMaxChars = 32;

    // Reading: the file name comes from the decode options.
    CSectionCommon(const SDecodeAttributes& decodeAttributes, CAttributes* attributes)
        : CSectionGBase(attributes), m_fileName(decodeAttributes.fileName)
    {
    }
    explicit CSectionCommon(const CAttributes& attributes) : CSectionGBase(attributes) {}

    const SSectionHeader& GetHdr(Pexa::VektSmp::EFormat format) const;
    ESectionResult Read(const SCodec& codec, const SMetric& metric, const CBinStream& stream) override;
    void Write(const SCodec& codec, const SMetric& metric, CBinStream* stream) const override;

    // One 33-byte name field.
    static void S_WriteNameStr(CBinStream* stream, const wxString& name);
    // Reads a name field; returns its first 32 bytes NUL-terminated, in a
    // per-thread buffer that the next call overwrites.
    static const char* S_ReadNameStr(const CBinStream& stream);

    // Text of a name field's bytes, and the bytes of a text, such that the
    // two are inverse for any byte string.
    static wxString S_NameFromBytes(const char* bytes);
    static std::string S_NameToBytes(const wxString& name);

private:
    // Names and revision from a format 1 or 2 file name; false otherwise.
    static bool S_ParseFileName(const SCodec& codec, const wxString& fileName, SCommonAttributes* common);

    wxString m_fileName;
};

} // namespace VQ1
} // namespace Codec
} // namespace Brask
