/*
 * Reads and writes the program section: a fixed part of name bytes, a name terminator byte and six
 * 24-bit numbers, then a 24-bit length and that many bytes of binary. Read fills a new program
 * record in the attributes from formats 1 and 2, and Write emits the record when one exists.
 * Format 3 has no such section, so reading it succeeds without touching the attributes.
 */
#include "Brask/Codec/VQ1/VQ1SectionProgram.h"

#include <vector>

namespace Brask {
namespace Codec {
namespace VQ1 {

using namespace Pexa::VektSmp;

namespace {

constexpr uint64_t kFixedSize = 54; // name, six numbers and the binary size
constexpr uint32_t kLow24 = 0xFFFFFF;

} // namespace

const SSectionHeader& CSectionProgram::GetHdr(EFormat) const
{
    return kSecProgram_f1;
}

ESectionResult CSectionProgram::Read(const SCodec& codec, const SMetric& metric, const CBinStream& stream)
{
    CAttributes* a = GetA();
    if (a == nullptr)
        return kSectionBadFormat;
    const EFormat format = codec.format;
    // Format 3 counts as success with nothing added, because it carries no program section.
    if (format == kFormat3)
        return kSectionOk;
    if (format != kFormat1 && format != kFormat2)
        return kSectionBadFormat;

    CSectionIterator it(format, stream);
    const ESectionResult r = Seek(it, GetHdr(format));
    if (r != kSectionOk)
        return r;

    CScopedSectionReader reader(metric, stream, it.GetSize());
    if (!reader.Has(kFixedSize))
        return kSectionBadSize;

    SProgramAttributes* p = a->AddProgram();
    for (char& c : p->name)
        c = static_cast<char>(stream.GetU8());
    p->nameEnd = static_cast<char>(stream.GetU8());
    p->SetType(stream.GetU24());
    p->SetDate(static_cast<int>(stream.GetU24()));
    const int location1 = static_cast<int>(stream.GetU24());
    const int location2 = static_cast<int>(stream.GetU24());
    p->SetSourceLocation(location1, location2);
    p->SetCategory(static_cast<int>(stream.GetU24()));
    p->SetBinaryVersion(static_cast<int>(stream.GetU24()));

    // The length is checked against both the 1 MiB cap and the bytes left in the section, so a
    // corrupt length fails with kSectionBadSize before any buffer is allocated.
    const uint32_t n = stream.GetU24();
    if (n > kMaxBinarySize || !reader.Has(n))
        return kSectionBadSize;
    std::vector<uint8_t> buffer(n);
    for (uint8_t& b : buffer)
        b = static_cast<uint8_t>(stream.GetU8());
    p->SetBinary(buffer.data(), static_cast<int>(n));
    return kSectionOk;
}

void CSectionProgram::Write(const SCodec& codec, const SMetric& metric, CBinStream* stream) const
{
    const SProgramAttributes* p = GetA()->GetProgram();
    if (p == nullptr || (codec.format != kFormat1 && codec.format != kFormat2))
        return;
    CScopedSectionWriter writer(codec, metric, GetHdr(codec.format), stream);
    for (char c : p->name)
        stream->PutU8(static_cast<uint8_t>(c));
    stream->PutU8(static_cast<uint8_t>(p->nameEnd));
    // Each number keeps only its low 24 bits, so a negative value wraps: a date of -1 is stored as
    // 0xFFFFFF and Read returns it as 16777215.
    stream->PutU24(p->type & kLow24);
    stream->PutU24(static_cast<uint32_t>(p->date) & kLow24);
    stream->PutU24(static_cast<uint32_t>(p->sourceLocation[0]) & kLow24);
    stream->PutU24(static_cast<uint32_t>(p->sourceLocation[1]) & kLow24);
    stream->PutU24(static_cast<uint32_t>(p->category) & kLow24);
    stream->PutU24(static_cast<uint32_t>(p->binaryVersion) & kLow24);
    // A program without a binary writes a length of 0 and no bytes, which Read takes as n = 0.
    const int size = p->GetBinary() != nullptr ? p->GetBinarySize() : 0;
    stream->PutU24(static_cast<uint32_t>(size) & kLow24);
    for (int i = 0; i < size; ++i)
        stream->PutU8(p->GetBinary()[i]);
}

} // namespace VQ1
} // namespace Codec
} // namespace Brask
