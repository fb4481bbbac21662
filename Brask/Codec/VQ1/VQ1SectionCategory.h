// Category section ("cat"): the sound category the instrument is filed under,
// a main and a sub category, and in format 2 a few further values and two
// texts. Format 1 has no category section: every format-1 instrument gets the
// default category ("Misc").
//
// Threads: one thread at a time per stream.
#pragma once

#include "Brask/Codec/VQ1/VQ1SectionBase.h"

namespace Brask {
namespace Codec {
namespace VQ1 {

class CSectionCategory : public CSectionGBase {
public:
    static constexpr unsigned kMaxTextLen = 64; // longest text written

    explicit CSectionCategory(const CAttributes& attributes) : CSectionGBase(attributes) {}
    explicit CSectionCategory(CAttributes* attributes) : CSectionGBase(attributes) {}

    const SSectionHeader& GetHdr(Pexa::VektSmp::EFormat format) const;
    ESectionResult Read(const SCodec& codec, const SMetric& metric, const CBinStream& stream) override;
    void Write(const SCodec& codec, const SMetric& metric, CBinStream* stream) const override;
};

} // namespace VQ1
} // namespace Codec
} // namespace Brask
