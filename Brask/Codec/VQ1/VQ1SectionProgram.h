// Program section ("par"), format 1 only: a program that travels with the
// sample, a name, a few numbers and an opaque binary block of at most 1 MiB.
// Format 3 has none, so a conversion drops it.
//
// Threads: one thread at a time per stream.
#pragma once

#include "Brask/Codec/VQ1/VQ1SectionBase.h"

namespace Brask {
namespace Codec {
namespace VQ1 {

class CSectionProgram : public CSectionGBase {
public:
    static constexpr uint32_t kMaxBinarySize = 1048576;

    explicit CSectionProgram(const CAttributes& attributes) : CSectionGBase(attributes) {}
    explicit CSectionProgram(CAttributes* attributes) : CSectionGBase(attributes) {}

    // The same header in every format.
    const SSectionHeader& GetHdr(Pexa::VektSmp::EFormat format = Pexa::VektSmp::kFormat1) const;
    ESectionResult Read(const SCodec& codec, const SMetric& metric, const CBinStream& stream) override;
    // Formats 1 and 2 only; nothing at all is written in any other format.
    void Write(const SCodec& codec, const SMetric& metric, CBinStream* stream) const override;
};

} // namespace VQ1
} // namespace Codec
} // namespace Brask
