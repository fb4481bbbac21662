// The VQ1 encoder. EncodeBegin writes the descriptive sections before and
// after the strokes into two memory streams and prepares one intermediate per
// stroke of the map; EncodeStroke codes one stroke's samples into the stroke's
// own memory stream; EncodeEnd assembles the output: the sections before the
// strokes, one stroke section per stroke (descending id) with its coded data,
// the sections after the strokes and, in format 3, the meta section.
//
// Failures throw CSmpEncode::EException. EncodeBegin refuses, before anything
// is written, a format-3 target whose map cannot list every stroke (more than
// 255 zones: kTooManyZones; zone counts that do not add up to the stroke list
// or pass 65535: kInvalidInput).
//
// Threads: EncodeStroke runs on several threads at once, for different
// strokes; each call uses its own intermediate and input. Shared are the
// thread-safe progress sink, the immutable metric and the encoder's input
// options, which only the constructor writes. EncodeBegin and EncodeEnd run
// alone; EncodeEnd sets the file's shared normalisation. Everything an
// encoding changes belongs to its encoder, so encoders in one process do not
// affect each other.
#pragma once

#include "Brask/Codec/Attributes.h"
#include "Brask/Codec/BinStream.h"
#include "Brask/Codec/SmpCodec.h"
#include "Brask/Codec/SmpStream.h"
#include "Brask/Codec/VQ1/VQ1EncodeStroke.h"

#include <map>
#include <memory>

namespace Brask {
namespace Codec {
namespace VQ1 {

struct SStrokeIntermediate {
    SStrokeAttributes strokeAttributes;
    SSmpAttributes smpAttributes;
    SAuxStrokeInfo auxInfo;
    CBinStreamMemory codedData{0}; // assigned the coded bytes; nothing allocated before
};

class CEncode : public CSmpEncode {
public:
    // Encodes strokes at the options' target depth; the options' depth and
    // normalise mode become the requested depth and mode of every input.
    CEncode(const SCodec& codec, const SEncodeAttributes& attributes, CProgress& progress);
    ~CEncode() override;

    void EncodeBegin(const CAttributes& attributes) override;
    void EncodeStroke(const SStrokeAttributes& strokeAttributes, const CSmpStream& samples) override;
    void EncodeEnd(CBinStream* output) override;
    uint64_t GetEndSizeHint() const override;

    void CreateIntermediate(const SMapAttributes& map);
    void DisposeIntermediate();
    // The stored peak of largest magnitude over the strokes in ascending id
    // order (the first on ties), 0 without strokes.
    int GetGlobalPeak14() const;

    void WriteHdr(CBinStream* stream, int linear, int loopStart, int width, int order, int count) const
    {
        VQ1::WriteHdr(m_metric, stream, linear, loopStart, width, order, count);
    }
    void WriteStopHdr(CBinStream* stream, int count) const { VQ1::WriteStopHdr(m_metric, stream, count); }
    int WriteChunk(CBinStream* stream, int width, const int32_t* values, int n) const
    {
        return VQ1::WriteChunk(m_metric, stream, width, values, n);
    }

    const SMetric& GetMetric() const { return m_metric; }
    // The settings of the inputs made for the strokes: the options' requested
    // depth and normalise mode, except that an instrument converted before is
    // scaled by bit depth.
    CSmpInput::SOptions GetInputOptions() const;
    // The normalisation the last EncodeEnd wrote the stroke sections with.
    const SGlobalNormalize& GetGlobalNormalize() const { return m_globalNormalize; }
    // The intermediate of a stroke, or null.
    const SStrokeIntermediate* GetIntermediate(unsigned strokeId) const;

private:
    void Log(const char* text) { m_progress.OnLog(text); }

    SCodec m_codec;
    SMetric m_metric;
    const CAttributes* m_attributes = nullptr;
    std::map<unsigned, std::unique_ptr<SStrokeIntermediate>> m_intermediates;
    std::unique_ptr<CBinStreamMemory> m_headStream;
    std::unique_ptr<CBinStreamMemory> m_tailStream;
    int m_tgtBitDepth;
    int m_fixedWidth;
    int m_noCompress;
    CSmpInput::SOptions m_inputOptions;
    SGlobalNormalize m_globalNormalize;
    CProgress& m_progress;
};

} // namespace VQ1
} // namespace Codec
} // namespace Brask
