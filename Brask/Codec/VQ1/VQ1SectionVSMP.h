// Head section ("VQS" in formats 1 and 2, "VSMP" in format 3), the first
// section of every stream: its tag and version tell the stream's format, and in
// format 3 its payload names the metric the stroke data was coded for. Also the
// format probe, which reads the same bytes to decide a stream's identity.
//
// Threads: one thread at a time per stream.
#pragma once

#include "Brask/Codec/VQ1/VQ1SectionBase.h"

namespace Brask {
namespace Codec {
namespace VQ1 {

class CSectionVSMP : public CSectionGBase {
public:
    explicit CSectionVSMP(const CAttributes& attributes) : CSectionGBase(attributes) {}
    explicit CSectionVSMP(CAttributes* attributes) : CSectionGBase(attributes) {}

    const SSectionHeader& GetHdr(Pexa::VektSmp::EFormat format) const;

    // Checks the head section: tag (kSectionMissing), version and, in format 3,
    // the metric identifier (kSectionBadVersion), then the size (kSectionBadSize).
    ESectionResult Read(const SCodec& codec, const SMetric& metric, const CBinStream& stream) override;
    void Write(const SCodec& codec, const SMetric& metric, CBinStream* stream) const override;
};

// Format number (0..3) of the stream at its current position; the position is
// unchanged afterwards.
Pexa::VektSmp::EFormat PeekFormat(const CBinStream& stream);

// Whether the iterator's current section has the tag and version.
bool IsMatch(const CSectionIterator& it, uint32_t tag, uint32_t version);

// Format and metric of a stream from its head section. False, with the default
// identity in *out, for a stream that is none of formats 1 to 3. The stream's
// position is unchanged afterwards.
bool ProbeFormat(const CBinStream& stream, SCodec* out);

} // namespace VQ1
} // namespace Codec
} // namespace Brask
