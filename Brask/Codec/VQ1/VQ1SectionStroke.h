// Stroke section ("stk"), one per stroke: identifier, type, root key, sample
// rate, channel count, normalisation, peak and loop decay, and the word offsets
// of the stroke's coded data and its segment boundaries; the coded data follows
// inside the same section. Reading leaves the stream at the stroke's first
// block header; writing puts the fixed part, the zero words that place the
// loop's first block on a multiple of the metric's granule, and the coded data.
//
// Limits: the fixed part must lie inside the section and the stream, and the
// first block must start inside the stream; otherwise the read fails with
// kSectionBadSize and fills nothing.
//
// Threads: reads run on the decoder's worker threads, each with its own stream
// object; a format 1 or 2 read reports the root key to the current
// conversion's legacy zone resolver (which locks). Writing takes the file's
// shared normalisation from the encoder, which sets it before any stroke
// section is written.
#pragma once

#include "Brask/Codec/SmpStream.h"
#include "Brask/Codec/VQ1/VQ1SectionBase.h"

namespace Brask {
namespace Codec {
namespace VQ1 {

class CSectionStroke : public CSectionBase {
public:
    // The gain 10^(18/20) that the stored normalisation leaves out of the level.
    static constexpr double kLevelGain18dB = 7.943282347242816;

    // Reading the stroke with the id into the three records.
    CSectionStroke(unsigned strokeId, SStrokeAttributes* stroke, SSmpAttributes* samples, SAuxStrokeInfo* aux);
    // Writing a stroke and its coded data, with the file's shared normalisation.
    CSectionStroke(const SStrokeAttributes& stroke, const SSmpAttributes& samples, const SAuxStrokeInfo& aux,
                   const CBinStream& codedData, const SGlobalNormalize& global);

    static const SSectionHeader& GetHdr(Pexa::VektSmp::EFormat format);
    // Fixed payload length: 87, 51 and 96 bytes for formats 1, 2 and 3.
    static unsigned GetStrokeHdrSize(Pexa::VektSmp::EFormat format);
    // Section header plus fixed payload.
    static unsigned GetStrokeBinOffset(Pexa::VektSmp::EFormat format);

    // kSectionNoStroke when stroke sections exist but none has the id.
    ESectionResult Read(const SCodec& codec, const SMetric& metric, const CBinStream& stream) override;
    void Write(const SCodec& codec, const SMetric& metric, CBinStream* stream) const override;

    // 8192 / |global peak| under global normalisation, else (and for a global
    // peak of 0, all strokes silent) 1.0.
    static double GetGlobalNormGain_(const SGlobalNormalize& global, const SMetric& metric);
    // Stored normalisation of a level in dB; returns the shift.
    int GetNormFactors(const SMetric& metric, float level, int& shift, int& mantissa) const;

private:
    uint32_t m_strokeId;
    SStrokeAttributes* m_stroke;
    SSmpAttributes* m_samples;
    SAuxStrokeInfo* m_aux;
    const SStrokeAttributes* m_wrStroke;
    const SSmpAttributes* m_wrSamples;
    const SAuxStrokeInfo* m_wrAux;
    const CBinStream* m_codedData;
    SGlobalNormalize m_global;
};

} // namespace VQ1
} // namespace Codec
} // namespace Brask
