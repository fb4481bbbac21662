/*
 * Converts the common record between the attributes and the three stream formats: editor version
 * and build, transcode info, revision, name flag and three names. Read seeks the header and checks
 * the whole fixed payload with one Has call, then reads field by field. For formats 1 and 2 it
 * first creates the legacy resolver, which the format-1 branch and later map reads use. Names pass
 * through 33-byte fields via S_ReadNameStr and S_WriteNameStr, and are converted between bytes and
 * text via S_NameFromBytes and S_NameToBytes. Where the stream lacks names or a revision,
 * S_ParseFileName takes them from m_fileName.
 */
#include "Brask/Codec/VQ1/VQ1SectionCommon.h"

#include "Brask/Codec/DecodeLegacy.h"
#include "Brask/Codec/Util/SmpName.h"

#include <wx/strconv.h>

namespace Brask {
namespace Codec {
namespace VQ1 {

using namespace Pexa::VektSmp;

namespace {

// Format 1's payload is three U24, one byte, one U16 and two U24, which is 18 bytes. Format 2 is
// 3+3+3+1+2 plus three 33-byte names, which is 111. Format 3 is 1+2+3+3+1 plus 99, which is 109.
constexpr uint64_t kPayloadSize_f1 = 18;
constexpr uint64_t kPayloadSize_f2 = 111;
constexpr uint64_t kPayloadSize_f3 = 109;
// This placeholder stays in any name part that the file-name split does not fill; kNoNumber marks
// the numbers the same way.
const wxString kNamePlaceholder = "XXXXXXXX";
constexpr unsigned kNoNumber = 0xFFFFFFFFu;

// UTF-8 whose invalid bytes map to private-use characters and back, so that
// a name's bytes survive a read and a write.
const wxMBConvUTF8& NameConv()
{
    static const wxMBConvUTF8 conv(wxMBConvUTF8::MAP_INVALID_UTF8_TO_PUA);
    return conv;
}

} // namespace

const SSectionHeader& CSectionCommon::GetHdr(EFormat format) const
{
    switch (format) {
    case kFormat1: return kSecCommon_f1;
    case kFormat2: return kSecCommon_f2;
    default: return kSecCommon_f3;
    }
}

wxString CSectionCommon::S_NameFromBytes(const char* bytes)
{
    return wxString(bytes, NameConv());
}

std::string CSectionCommon::S_NameToBytes(const wxString& name)
{
    const wxCharBuffer buf = name.mb_str(NameConv());
    // A conversion that yields no buffer gives an empty byte string.
    return std::string(buf.data() != nullptr ? buf.data() : "", buf.length());
}

void CSectionCommon::S_WriteNameStr(CBinStream* stream, const wxString& name)
{
    const std::string bytes = S_NameToBytes(name);
    unsigned put = 0;
    // At most 32 bytes are put and the rest of the 33-byte field is zero. A 5-byte name gives its
    // 5 bytes then 28 zeros; a 40-byte name gives its first 32 bytes then one zero.
    for (; put < kNameMaxChars && put < bytes.size(); ++put)
        stream->PutU8(static_cast<uint8_t>(bytes[put]));
    PutZeros(stream, kNameStrLen - put);
}

const char* CSectionCommon::S_ReadNameStr(const CBinStream& stream)
{
    thread_local char buffer[kNameStrLen];
    for (unsigned i = 0; i < kNameMaxChars; ++i)
        buffer[i] = static_cast<char>(stream.GetU8());
    // The 33rd byte is read and dropped. The buffer is terminated at position 32 instead, so a
    // field with no NUL still yields a string.
    stream.GetU8();
    buffer[kNameMaxChars] = '\0';
    return buffer;
}

bool CSectionCommon::S_ParseFileName(const SCodec& codec, const wxString& fileName, SCommonAttributes* common)
{
    if (codec.format != kFormat1 && codec.format != kFormat2)
        return false;
    // Any part still equal to the placeholder after the split leaves the matching name untouched.
    // Only the second number sets the revision.
    wxString part[3] = {kNamePlaceholder, kNamePlaceholder, kNamePlaceholder};
    unsigned first = kNoNumber;
    unsigned second = kNoNumber;
    if (!Util::SmpName_Split(fileName, part[0], part[1], part[2], first, second))
        return false;
    for (int i = 0; i < 3; ++i) {
        if (part[i] != kNamePlaceholder)
            common->name[i] = part[i];
    }
    if (second != kNoNumber)
        common->SetRevision(second);
    return true;
}

ESectionResult CSectionCommon::Read(const SCodec& codec, const SMetric& metric, const CBinStream& stream)
{
    CAttributes* a = GetA();
    if (a == nullptr)
        return kSectionBadFormat;
    const EFormat format = codec.format;
    CSectionIterator it(format, stream);
    const ESectionResult r = Seek(it, GetHdr(format));
    if (r != kSectionOk)
        return r;

    // The resolver is created here, before the format-1 branch calls S_Get, which needs it to
    // exist.
    if (format == kFormat1 || format == kFormat2)
        CDecodeLegacy::S_Create(codec);

    CScopedSectionReader reader(metric, stream, it.GetSize());
    const uint64_t need = format == kFormat1 ? kPayloadSize_f1 : format == kFormat2 ? kPayloadSize_f2 : kPayloadSize_f3;
    if (!reader.Has(need))
        return kSectionBadSize;

    SCommonAttributes& c = a->AddCommon();
    if (format == kFormat1) {
        const int version = static_cast<int>(stream.GetU24());
        const int build = static_cast<int>(stream.GetU24());
        c.SetEditorVersion(version, build);
        // These fields are read but not kept; the writer puts zeros in their place.
        stream.GetU24();
        CDecodeLegacy::S_Get()->SetAllocMode(static_cast<EAllocatorMode>(stream.GetU8()));
        stream.GetU16();
        stream.GetU24();
        stream.GetU24();
        S_ParseFileName(codec, m_fileName, &c);
        c.nameFlag = false;
    } else if (format == kFormat2) {
        const int version = static_cast<int>(stream.GetU24());
        const int build = static_cast<int>(stream.GetU24());
        c.SetEditorVersion(version, build);
        c.SetRevision(stream.GetU24());
        c.nameFlag = stream.GetU8() != 0;
        stream.GetU16();
        for (wxString& name : c.name)
            name = S_NameFromBytes(S_ReadNameStr(stream));
        // A zero revision falls back to the file name's revision. The parse goes into a scratch
        // record so that the names just read from the stream are not replaced.
        if (c.GetRevision() == 0) {
            SCommonAttributes fromName;
            if (S_ParseFileName(codec, m_fileName, &fromName) && fromName.GetRevision() != 0)
                c.SetRevision(fromName.GetRevision());
        }
    } else {
        STranscodeInfo info;
        info.app = stream.GetU8();
        info.build = stream.GetU16();
        c.SetTranscodeInfo(info);
        c.editorBuild = static_cast<int>(stream.GetU24());
        c.SetRevision(stream.GetU24());
        c.nameFlag = stream.GetU8() != 0;
        for (wxString& name : c.name)
            name = S_NameFromBytes(S_ReadNameStr(stream));
    }
    return kSectionOk;
}

void CSectionCommon::Write(const SCodec& codec, const SMetric& metric, CBinStream* stream) const
{
    const SCommonAttributes& c = GetA()->GetCommon();
    const EFormat format = codec.format;
    CScopedSectionWriter writer(codec, metric, GetHdr(format), stream);
    if (format == kFormat1) {
        stream->PutU24(static_cast<uint32_t>(c.GetEditorVersion()));
        stream->PutU24(static_cast<uint32_t>(c.GetEditorBuild()));
        stream->PutU24(0);
        stream->PutU8(static_cast<uint8_t>(CDecodeLegacy::GetAllocMode(GetA()->GetMap())));
        stream->PutU16(0);
        stream->PutU24(0);
        stream->PutU24(0);
    } else if (format == kFormat2) {
        stream->PutU24(static_cast<uint32_t>(c.GetEditorVersion()));
        stream->PutU24(static_cast<uint32_t>(c.GetEditorBuild()));
        stream->PutU24(c.GetRevision());
        stream->PutU8(c.GetNameFlag() ? 1 : 0);
        stream->PutU16(0);
        for (const wxString& name : c.name)
            S_WriteNameStr(stream, name);
    } else if (format == kFormat3) {
        stream->PutU8(static_cast<uint8_t>(c.GetTranscodeApp()));
        stream->PutU16(c.GetTranscodeBuild());
        stream->PutU24(static_cast<uint32_t>(c.GetEditorBuild()));
        stream->PutU24(c.GetRevision());
        stream->PutU8(c.GetNameFlag() ? 1 : 0);
        for (const wxString& name : c.name)
            S_WriteNameStr(stream, name);
    }
}

} // namespace VQ1
} // namespace Codec
} // namespace Brask
