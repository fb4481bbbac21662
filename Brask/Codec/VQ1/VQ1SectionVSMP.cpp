/*
 * Checks, writes and probes the head section, the first section of a stream, which tells its
 * format and, in format 3, its metric. Read checks the section at the current position: tag,
 * version, the format-3 metric id, then the size. PeekFormat distinguishes format 3 by a 32-bit
 * tag, and formats 1 and 2 by a 24-bit tag plus version. ProbeFormat uses PeekFormat to build an
 * iterator on the head and turns it into an SCodec. Neither probe moves the stream.
 */
#include "Brask/Codec/VQ1/VQ1SectionVSMP.h"

namespace Brask {
namespace Codec {
namespace VQ1 {

using namespace Pexa::VektSmp;

namespace {

constexpr uint32_t kHeadPayloadTail = 12; // second field of the format-3 payload

} // namespace

const SSectionHeader& CSectionVSMP::GetHdr(EFormat format) const
{
    switch (format) {
    case kFormat1: return kSecVektSmp_f1;
    case kFormat2: return kSecVektSmp_f2;
    default: return kSecVektSmp_f3;
    }
}

ESectionResult CSectionVSMP::Read(const SCodec& codec, const SMetric& metric, const CBinStream& stream)
{
    CSectionIterator it(codec.format, stream);
    const SSectionHeader& h = GetHdr(codec.format);
    // Only the section at the stream's current position is examined; there is no search.
    if (it.GetTag() != h.tag)
        return kSectionMissing;
    if (it.GetVersion() != h.version)
        return kSectionBadVersion;
    if (codec.format == kFormat3) {
        // The metric id and the following 16-bit field must both fit before the section's end.
        if (uint64_t(it.Tell()) + 4 > it.GetEnd())
            return kSectionBadSize;
        const uint32_t id = stream.GetU16();
        if (id != static_cast<uint32_t>(metric.id))
            return kSectionBadVersion;
        stream.GetU16();
    }
    if (it.GetSize() != h.size)
        return kSectionBadSize;
    return kSectionOk;
}

void CSectionVSMP::Write(const SCodec& codec, const SMetric& metric, CBinStream* stream) const
{
    CScopedSectionWriter writer(codec, metric, GetHdr(codec.format), stream);
    if (codec.format == kFormat3) {
        stream->PutU16(static_cast<uint32_t>(metric.id));
        // The format 3 payload is the metric id followed by the constant 12. Formats 1 and 2 have
        // an empty payload.
        stream->PutU16(kHeadPayloadTail);
    }
}

EFormat PeekFormat(const CBinStream& stream)
{
    const uint32_t start = stream.Tell();
    EFormat format = kFormatNone;
    // A 32-bit match means format 3. Otherwise the stream is rewound and tried for the 24-bit tag,
    // and the 16-bit version after it picks format 2 or 1.
    if (stream.GetU32() == kTagVSMP) {
        format = kFormat3;
    } else {
        stream.Seek(start);
        if (stream.GetU24() == kTagVQS) {
            stream.Seek(start);
            stream.GetU24();
            const uint32_t version = stream.GetU16();
            // Any other version leaves kFormatNone, as does an unknown tag.
            if (version == kSecVektSmp_f2.version)
                format = kFormat2;
            else if (version == kSecVektSmp_f1.version)
                format = kFormat1;
        }
    }
    stream.Seek(start);
    return format;
}

bool IsMatch(const CSectionIterator& it, uint32_t tag, uint32_t version)
{
    return it.GetTag() == tag && it.GetVersion() == version;
}

bool ProbeFormat(const CBinStream& stream, SCodec* out)
{
    *out = SCodec();
    const uint32_t remembered = stream.Tell();
    // The head is the first section, so the probe reads from offset 0 whatever the current
    // position is.
    stream.Seek(0);
    bool found = false;
    {
        CSectionIterator it(PeekFormat(stream), stream);
        if (IsMatch(it, kSecVektSmp_f3.tag, kSecVektSmp_f3.version)) {
            *out = SCodec(kFormat3, static_cast<EMetric>(stream.GetU16()));
            found = true;
        } else if (IsMatch(it, kSecVektSmp_f2.tag, kSecVektSmp_f2.version)) {
            *out = SCodec(kFormat2, kMetricFreescale);
            found = true;
        } else if (IsMatch(it, kSecVektSmp_f1.tag, kSecVektSmp_f1.version)) {
            *out = SCodec(kFormat1, kMetricFreescale);
            found = true;
        }
    }
    stream.Seek(remembered);
    return found;
}

} // namespace VQ1
} // namespace Codec
} // namespace Brask
