// Map section ("map"): the instrument's key map. A global level and detune, a
// level and detune per MIDI key, and the strokes. Format 3 groups the strokes
// into zones; formats 1 and 2 list them flat, each with its own level, detune
// and zone data, which the reader hands to the legacy zone resolver.
//
// Levels are stored as 24-bit linear gains (2^20 = 0 dB), detunes as signed
// 24-bit values in 1/256 semitone.
//
// Limits: counts read from the stream are checked against the section before
// any entry is read. The format-3 writer stores at most 255 zones and 65535
// strokes per zone (the widths of its counts).
//
// Threads: one thread at a time per stream; a format 1 or 2 read adds to the
// current conversion's legacy zone resolver.
#pragma once

#include "Brask/Codec/VQ1/VQ1SectionBase.h"

namespace Brask {
namespace Codec {
namespace VQ1 {

class CSectionMap : public CSectionGBase {
public:
    static constexpr unsigned kMaxZones = 255;
    static constexpr unsigned kMaxZoneStrokes = 65535;

    explicit CSectionMap(const CAttributes& attributes) : CSectionGBase(attributes) {}
    explicit CSectionMap(CAttributes* attributes) : CSectionGBase(attributes) {}

    const SSectionHeader& GetHdr(Pexa::VektSmp::EFormat format) const;
    ESectionResult Read(const SCodec& codec, const SMetric& metric, const CBinStream& stream) override;
    void Write(const SCodec& codec, const SMetric& metric, CBinStream* stream) const override;

private:
    ESectionResult Read_f3(const SMetric& metric, const CBinStream& stream, uint32_t size);
    ESectionResult Read_f12(const SCodec& codec, const SMetric& metric, const CBinStream& stream, uint32_t size);
};

} // namespace VQ1
} // namespace Codec
} // namespace Brask
