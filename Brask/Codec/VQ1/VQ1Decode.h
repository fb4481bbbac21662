// The VQ1 decoder for streams of formats 1, 2 and 3. DecodeBegin reads the
// descriptive sections into the attribute model and prepares one decoding
// state per stroke of the map; DecodeStroke turns one stroke's coded blocks
// into interleaved samples with the stroke's loop points; DecodeEnd completes
// the attributes (legacy zones for formats 1 and 2, the meta record for 3).
//
// Every failure throws CSmpDecode::kDecodeFailed (19). A stroke's blocks are
// read only inside its own section and the stream.
//
// Cost: DecodeBegin walks the section headers once and indexes the stroke
// sections by id, so each stroke finds its section at once and decoding is
// linear in the file. A map listing more strokes than the stream could hold
// sections for is refused before anything is made per stroke. A stroke's
// samples are reserved once, for the count its blocks declare (which its
// section's bytes bound), and at most kMaxStrokeSamples.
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
#include <unordered_map>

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
    // The first stroke section of an id: where its header starts and where its
    // payload ends (at the latest at the stream end).
    struct SStrokeSection {
        uint32_t headerOffset;
        uint32_t end;
    };

    // One walk over the section headers: the first stroke section of each id.
    void IndexStrokeSections(const CBinStream& stream);

    SDecodeAttributes m_attributes;
    SMetric m_metric;
    SCodec m_codec;
    std::map<unsigned, std::unique_ptr<SDecodeIntermediate>> m_intermediates;
    std::unordered_map<uint32_t, SStrokeSection> m_strokeSections;
    std::unique_ptr<CDecodeLegacy> m_legacy; // formats 1 and 2, from DecodeBegin to DecodeEnd
};

} // namespace VQ1
} // namespace Codec
} // namespace Brask
