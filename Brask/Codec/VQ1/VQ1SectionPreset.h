// Preset section ("sty"): byte-sized playing parameters the instrument applies
// when the sample is loaded. Format 3 stores the 24-parameter record; formats 1
// and 2 store the older 9-parameter one, which the reader converts.
//
// Threads: one thread at a time per stream.
#pragma once

#include "Brask/Codec/VQ1/VQ1SectionBase.h"

namespace Brask {
namespace Codec {
namespace VQ1 {

class CSectionPreset : public CSectionGBase {
public:
    explicit CSectionPreset(const CAttributes& attributes) : CSectionGBase(attributes) {}
    explicit CSectionPreset(CAttributes* attributes) : CSectionGBase(attributes) {}

    const SSectionHeader& GetHdr(Pexa::VektSmp::EFormat format) const;
    ESectionResult Read(const SCodec& codec, const SMetric& metric, const CBinStream& stream) override;
    // Format 3 puts the 24 parameter bytes; other formats an empty payload.
    void Write(const SCodec& codec, const SMetric& metric, CBinStream* stream) const override;
};

} // namespace VQ1
} // namespace Codec
} // namespace Brask
