// Meta section ("meta"), format 3 only, the last section of a stream: the
// codec metric, the stream offset at which the meta section itself begins and
// a fill length, followed by that many reserved zero bytes. A record read from
// an input file is written back unchanged; without one, the writer makes one up
// from the metric and the current stream position.
//
// A record written back is followed by (offset + fill length - E) zero bytes,
// E being the stream offset at which the section starts, computed as a wrapped
// 32-bit signed value and put only when positive.
//
// Limits: the writer puts whatever the record asks for; the encoder refuses a
// record that would make it put more than kMaxFillZeros bytes.
//
// Threads: one thread at a time per stream.
#pragma once

#include "Brask/Codec/VQ1/VQ1SectionBase.h"

namespace Brask {
namespace Codec {
namespace VQ1 {

class CSectionMeta : public CSectionGBase {
public:
    explicit CSectionMeta(const CAttributes& attributes) : CSectionGBase(attributes) {}
    explicit CSectionMeta(CAttributes* attributes) : CSectionGBase(attributes) {}

    static constexpr uint32_t kMaxFillZeros = 256u << 20; // 256 MiB

    // The zero bytes that follow the record when the section starts at e.
    static uint32_t S_GetFillZeros(const SMetaAttributes& meta, uint32_t e);

    // The same header in every format.
    const SSectionHeader& GetHdr(Pexa::VektSmp::EFormat format = Pexa::VektSmp::kFormat3) const;
    ESectionResult Read(const SCodec& codec, const SMetric& metric, const CBinStream& stream) override;
    void Write(const SCodec& codec, const SMetric& metric, CBinStream* stream) const override;
};

} // namespace VQ1
} // namespace Codec
} // namespace Brask
