// The VQ1 decoder for streams of formats 1, 2 and 3. DecodeBegin reads the
// descriptive sections into the attribute model and prepares one decoding
// state per stroke of the map; DecodeStroke turns one stroke's coded blocks
// into interleaved samples with the stroke's loop points; DecodeEnd completes
// the attributes (legacy zones for formats 1 and 2, the meta record for 3).
//
// Every failure throws CSmpDecode::kDecodeFailed (19). A stroke's blocks are
// read only inside its own section and the stream.
//
// The legacy zone resolver of a format 1 or 2 file belongs to its decoder: each
// step binds the decoder's own slot for the section readers it calls, so
// decoders in one process do not share one.
//
// Threads: DecodeStroke runs on several threads at once, for different
// strokes, each with its own stream object over the shared bytes; the decoder
// itself (metric, codec, the map of intermediates) is only read then, and the
// resolver locks itself. DecodeBegin and DecodeEnd run alone.
#pragma once

#include "Brask/Codec/Attributes.h"
#include "Brask/Codec/DecodeLegacy.h"
#include "Brask/Codec/SmpCodec.h"
#include "Brask/Codec/VQ1/VQ1DecodeBlocks.h"

#include <map>
#include <memory>

namespace Brask {
namespace Codec {
namespace VQ1 {

class CDecode : public CSmpDecode {
public:
    explicit CDecode(const SDecodeAttributes& attributes);
    ~CDecode() override;

    void DecodeBegin(const CBinStream& input, CAttributes* attributes) override;
    void DecodeStroke(unsigned strokeId, const CBinStream& input, SStrokeAttributes* strokeAttributes,
                      CSmpStream* samples) override;
    void DecodeEnd(const CBinStream& input, CAttributes* attributes) override;

    void CreateIntermediate(const SMapAttributes& map);
    void DisposeIntermediate();

    const SCodec& GetCodec() const { return m_codec; }
    const SMetric& GetMetric() const { return m_metric; }

    // Block-level steps, on one stroke's intermediate.
    bool DecodeChunk(SDecodeIntermediate& im, const CBinStream& stream, uint32_t limit) const
    {
        return VQ1::DecodeChunk(im, m_metric, stream, limit);
    }
    void GetSectionBoundary(uint32_t streamPos, int sampleCnt, const SAuxStrokeInfo& aux, SSmpAttributes* smp) const
    {
        VQ1::GetSectionBoundary(m_metric, streamPos, sampleCnt, aux, smp);
    }

private:
    // Byte range [payload start, end) of the stroke section with the id, or
    // false when there is none.
    bool FindStrokeSection(unsigned strokeId, const CBinStream& stream, uint32_t& begin, uint32_t& end) const;

    SDecodeAttributes m_attributes;
    SMetric m_metric;
    SCodec m_codec;
    std::map<unsigned, std::unique_ptr<SDecodeIntermediate>> m_intermediates;
    std::unique_ptr<CDecodeLegacy> m_legacy; // formats 1 and 2, from DecodeBegin to DecodeEnd
};

} // namespace VQ1
} // namespace Codec
} // namespace Brask
