/*
 * Reads and writes the instrument's category record in the three stream formats. Read finds the
 * section with Seek and the header that GetHdr picks for the format, then parses it under a
 * CScopedSectionReader. Format 1 does not look at the stream at all and adds the default main
 * category. Write opens a CScopedSectionWriter with the same header and puts that format's
 * payload, or nothing at all when there is no category. The local ReadText and WriteText handle
 * the length-prefixed texts of format 2.
 */
#include "Brask/Codec/VQ1/VQ1SectionCategory.h"

#include <algorithm>

namespace Brask {
namespace Codec {
namespace VQ1 {

using namespace Pexa::VektSmp;

namespace {

constexpr unsigned kZeroBytes_f3 = 6;

// A text is one length byte followed by that many bytes. The length byte and then the text bytes
// are each checked with reader.Has before they are read, so any length from 0 to 255 is accepted;
// for example, 03 'a' 'b' 'c' gives "abc".
bool ReadText(const CScopedSectionReader& reader, const CBinStream& stream, std::string& text)
{
    if (!reader.Has(1))
        return false;
    const unsigned len = stream.GetU8();
    if (!reader.Has(len))
        return false;
    text.clear();
    for (unsigned i = 0; i < len; ++i)
        text.push_back(static_cast<char>(stream.GetU8()));
    return true;
}

void WriteText(CBinStream* stream, const std::string& text)
{
    // A text longer than kMaxTextLen keeps only its first 64 bytes, so the length always fits in
    // the single length byte.
    const size_t len = std::min<size_t>(text.size(), CSectionCategory::kMaxTextLen);
    stream->PutU8(static_cast<uint8_t>(len));
    for (size_t i = 0; i < len; ++i)
        stream->PutU8(static_cast<uint8_t>(text[i]));
}

} // namespace

const SSectionHeader& CSectionCategory::GetHdr(EFormat format) const
{
    switch (format) {
    case kFormat1: return kSecCategory_f1;
    case kFormat2: return kSecCategory_f2;
    default: return kSecCategory_f3;
    }
}

ESectionResult CSectionCategory::Read(const SCodec& codec, const SMetric& metric, const CBinStream& stream)
{
    CAttributes* a = GetA();
    if (a == nullptr)
        return kSectionBadFormat;
    const EFormat format = codec.format;
    if (format == kFormat1) {
        // Format 1 stores no category: the default one, without looking.
        a->AddCategory()->mainCategory = SCategoryAttributes::kDefaultMainCategory;
        return kSectionOk;
    }

    CSectionIterator it(format, stream);
    const ESectionResult r = Seek(it, GetHdr(format));
    if (r != kSectionOk)
        return r;

    CScopedSectionReader reader(metric, stream, it.GetSize());
    if (format == kFormat2) {
        if (!reader.Has(5))
            return kSectionBadSize;
        // The record is filled in a local and moved into the attributes only after both texts
        // parse, so a short section adds no category.
        SCategoryAttributes read;
        read.mainCategory = stream.GetU8();
        read.subCategory = static_cast<uint8_t>(stream.GetU8());
        read.extraByte1 = static_cast<uint8_t>(stream.GetU8());
        read.extraByte2 = static_cast<uint8_t>(stream.GetU8());
        read.extraValue = stream.GetU8();
        if (!ReadText(reader, stream, read.text1) || !ReadText(reader, stream, read.text2))
            return kSectionBadSize;
        *a->AddCategory() = std::move(read);
    } else {
        if (!reader.Has(2))
            return kSectionBadSize;
        // Format 3 reads only two bytes here; the six zero bytes that the writer puts after them
        // are not read.
        SCategoryAttributes* c = a->AddCategory();
        c->mainCategory = stream.GetU8();
        c->subCategory = static_cast<uint8_t>(stream.GetU8());
    }
    return kSectionOk;
}

void CSectionCategory::Write(const SCodec& codec, const SMetric& metric, CBinStream* stream) const
{
    const SCategoryAttributes* c = GetA()->GetCategory();
    if (c == nullptr)
        return; // nothing to write, not even a header
    const EFormat format = codec.format;
    CScopedSectionWriter writer(codec, metric, GetHdr(format), stream);
    if (format == kFormat3) {
        stream->PutU8(static_cast<uint8_t>(c->mainCategory));
        stream->PutU8(c->subCategory);
        PutZeros(stream, kZeroBytes_f3);
    } else if (format == kFormat2) {
        stream->PutU8(static_cast<uint8_t>(c->mainCategory));
        stream->PutU8(c->subCategory);
        stream->PutU8(c->extraByte1);
        stream->PutU8(c->extraByte2);
        stream->PutU8(static_cast<uint8_t>(c->extraValue));
        WriteText(stream, c->text1);
        WriteText(stream, c->text2);
    }
}

} // namespace VQ1
} // namespace Codec
} // namespace Brask
