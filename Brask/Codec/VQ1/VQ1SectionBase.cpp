#include "Brask/Codec/VQ1/VQ1SectionBase.h"

#include <algorithm>

namespace Brask {
namespace Codec {
namespace VQ1 {

using Pexa::VektSmp::EFormat;

namespace {

// Offset of the stroke count in a map payload of format 1 and 2.
constexpr uint32_t kOldMapStrokeCntOffset = 783;
constexpr uint32_t kOldMapFixedSize = 786;

} // namespace

EFormat TranslateFormat(unsigned version)
{
    switch (version) {
    case 8: return Pexa::VektSmp::kFormat1;
    case 11: return Pexa::VektSmp::kFormat2;
    case 30: return Pexa::VektSmp::kFormat3;
    default: return Pexa::VektSmp::kFormatNone;
    }
}

unsigned GetSectionHdrSize(EFormat format)
{
    switch (format) {
    case Pexa::VektSmp::kFormat1:
    case Pexa::VektSmp::kFormat2: return 9;
    case Pexa::VektSmp::kFormat3: return 12;
    default: return 0;
    }
}

// --- CSectionIterator ---------------------------------------------------------

CSectionIterator::CSectionIterator(EFormat format, const CBinStream& stream)
    : m_stream(stream), m_format(format), m_hdr(0, 0), m_end(static_cast<uint32_t>(std::max(stream.GetSize(), 0)))
{
    m_stream.Seek(0);
    Read_(&m_hdr);
}

CSectionIterator::CSectionIterator(EFormat format, const CBinStream& stream, uint32_t headerOffset)
    : m_stream(stream), m_format(format), m_hdr(0, 0), m_end(static_cast<uint32_t>(std::max(stream.GetSize(), 0)))
{
    m_stream.Seek(headerOffset);
    Read_(&m_hdr);
    FixOldMapBug();
}

void CSectionIterator::Read_(SSectionHeader* hdr) const
{
    switch (m_format) {
    case Pexa::VektSmp::kFormat1:
    case Pexa::VektSmp::kFormat2:
        hdr->tag = m_stream.GetU24();
        hdr->version = m_stream.GetU16();
        hdr->size = m_stream.GetU32();
        break;
    case Pexa::VektSmp::kFormat3:
        hdr->tag = m_stream.GetU32();
        hdr->version = m_stream.GetU32();
        hdr->size = m_stream.GetU32();
        break;
    default: break;
    }
}

bool CSectionIterator::Next()
{
    // 64-bit: a declared size near 4 GiB must not wrap back into the stream.
    const uint64_t target = uint64_t(m_stream.Tell()) + m_hdr.size;
    if (target >= m_end)
        return false;
    // A header cut by the stream end is still read (its missing bytes read as
    // zero): its section is found, and reading its payload then fails, so
    // that a cut section is an error instead of vanishing.
    m_stream.Seek(static_cast<uint32_t>(target));
    Read_(&m_hdr);
    FixOldMapBug();
    return true;
}

bool CSectionIterator::IsAtEnd() const
{
    return uint64_t(m_stream.Tell()) + m_hdr.size >= m_end;
}

bool CSectionIterator::Seek(uint32_t tag)
{
    while (Next()) {
        if (m_hdr.tag == tag)
            return true;
    }
    return false;
}

void CSectionIterator::FixOldMapBug()
{
    if (m_format != Pexa::VektSmp::kFormat1 || m_hdr.tag != Pexa::VektSmp::kTagMap || m_hdr.version != 8)
        return;
    // Only a count that lies inside the section and leaves a size of at least
    // the fixed payload is a correction; otherwise the declared size stays and
    // the map reader finds the stroke entries do not fit.
    if (m_hdr.size < kOldMapFixedSize)
        return;
    const uint32_t p = m_stream.Tell();
    if (uint64_t(p) + kOldMapFixedSize > m_end)
        return;
    m_stream.Seek(p + kOldMapStrokeCntOffset);
    const uint32_t n = m_stream.GetU24();
    m_stream.Seek(p);
    const uint64_t excess = 3ull * n;
    if (excess <= m_hdr.size - kOldMapFixedSize)
        m_hdr.size -= static_cast<uint32_t>(excess);
}

// --- CSectionBase -------------------------------------------------------------

ESectionResult CSectionBase::SeekVersionRange(CSectionIterator& it, uint32_t tag, uint32_t minVersion,
                                              uint32_t maxVersion, uint32_t size)
{
    if (!it.Seek(tag))
        return kSectionMissing;
    if (it.GetVersion() < minVersion || it.GetVersion() > maxVersion)
        return kSectionBadVersion;
    if (size != Pexa::VektSmp::kSectionAnySize && size != it.GetSize())
        return kSectionBadSize;
    return kSectionOk;
}

ESectionResult CSectionBase::SeekVersion(CSectionIterator& it, uint32_t tag, uint32_t version)
{
    if (!it.Seek(tag))
        return kSectionMissing;
    if (it.GetVersion() != version)
        return kSectionBadVersion;
    return kSectionOk;
}

ESectionResult CSectionBase::Seek(CSectionIterator& it, const SSectionHeader& hdr)
{
    return SeekVersionRange(it, hdr.tag, hdr.version, hdr.version, hdr.size);
}

// --- CScopedSectionWriter -----------------------------------------------------

CScopedSectionWriter::CScopedSectionWriter(const SCodec& codec, const SMetric& metric, const SSectionHeader& hdr,
                                           CBinStream* stream)
    : m_metric(metric), m_codec(codec), m_hdr(hdr), m_stream(stream), m_payloadStart(0)
{
    WriteHeader();
    m_payloadStart = m_stream->Tell();
}

CScopedSectionWriter::~CScopedSectionWriter()
{
    WritePadAlign();
    if (GetSectionHdrSize(m_codec.format) == 0)
        return; // no header was put, so there is no size to patch
    const uint32_t end = m_stream->Tell();
    m_stream->Seek(m_payloadStart - 4);
    m_stream->PutU32(end - m_payloadStart);
    m_stream->Seek(end);
}

void CScopedSectionWriter::WriteHeader() const
{
    switch (m_codec.format) {
    case Pexa::VektSmp::kFormat1:
    case Pexa::VektSmp::kFormat2:
        m_stream->PutU24(m_hdr.tag);
        m_stream->PutU16(m_hdr.version);
        m_stream->PutU32(m_hdr.size);
        break;
    case Pexa::VektSmp::kFormat3:
        m_stream->PutU32(m_hdr.tag);
        m_stream->PutU32(m_hdr.version);
        m_stream->PutU32(m_hdr.size);
        break;
    default: break;
    }
}

unsigned CScopedSectionWriter::WritePadAlign() const
{
    const int a = m_metric.alignment;
    if (a <= 1)
        return 0;
    unsigned n = 0;
    while (m_stream->Tell() % static_cast<uint32_t>(a) != 0) {
        m_stream->PutU8(0);
        ++n;
    }
    return n;
}

// --- CScopedSectionReader -----------------------------------------------------

CScopedSectionReader::CScopedSectionReader(const SMetric& metric, const CBinStream& stream, uint32_t size)
    : m_metric(metric), m_stream(stream)
{
    const uint64_t sectionEnd = uint64_t(stream.Tell()) + size;
    const uint64_t streamEnd = uint64_t(std::max(stream.GetSize(), 0));
    m_limit = std::min(sectionEnd, streamEnd);
}

CScopedSectionReader::~CScopedSectionReader()
{
    ReadPadAlign();
}

void CScopedSectionReader::ReadPadAlign() const
{
    const int a = m_metric.alignment;
    if (a <= 1)
        return;
    const uint64_t streamEnd = uint64_t(std::max(m_stream.GetSize(), 0));
    const uint64_t pos = m_stream.Tell();
    const uint64_t aligned = (pos + uint64_t(a) - 1) / uint64_t(a) * uint64_t(a);
    if (aligned > streamEnd) {
        // Padding cut by the stream end: step over it without reading.
        m_stream.Seek(static_cast<uint32_t>(aligned));
        return;
    }
    while (m_stream.Tell() % static_cast<uint32_t>(a) != 0)
        m_stream.GetU8();
}

bool CScopedSectionReader::Has(uint64_t n) const
{
    return uint64_t(m_stream.Tell()) + n <= m_limit;
}

void PutZeros(CBinStream* stream, unsigned count)
{
    for (unsigned i = 0; i < count; ++i)
        stream->PutU8(0);
}

} // namespace VQ1
} // namespace Codec
} // namespace Brask
