// Meta section ("meta"), format 3 only, the last section of a stream: the
// codec metric, the stream offset at which the meta section itself begins and
// a fill length, followed by that many reserved zero bytes. A record read from
// an input file is written back unchanged; without one, the writer makes one up
// from the metric and the current stream position.
//
// Limits: a record whose offset plus fill length lies beyond the end of the
// stream it was read from is not taken (the writer would otherwise pad the new
// stream up to it).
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

    // The same header in every format.
    const SSectionHeader& GetHdr(Pexa::VektSmp::EFormat format = Pexa::VektSmp::kFormat3) const;
    ESectionResult Read(const SCodec& codec, const SMetric& metric, const CBinStream& stream) override;
    void Write(const SCodec& codec, const SMetric& metric, CBinStream* stream) const override;
};

} // namespace VQ1
} // namespace Codec
} // namespace Brask
