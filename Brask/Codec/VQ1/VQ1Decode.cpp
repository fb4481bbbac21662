#include "Brask/Codec/VQ1/VQ1Decode.h"

#include "Brask/Codec/DecodeLegacy.h"
#include "Brask/Codec/VQ1/VQ1Sections.h"

#include <algorithm>

namespace Brask {
namespace Codec {
namespace VQ1 {

namespace {

[[noreturn]] void Fail()
{
    throw CSmpDecode::kDecodeFailed;
}

bool OkOrMissing(ESectionResult r)
{
    return r == kSectionOk || r == kSectionMissing;
}

} // namespace

CDecode::CDecode(const SDecodeAttributes& attributes) : m_attributes(attributes) {}

CDecode::~CDecode()
{
    DisposeIntermediate();
}

void CDecode::CreateIntermediate(const SMapAttributes& map)
{
    for (const SMapAttributes::SStrokeParams& stroke : map.GetStrokeList()) {
        const unsigned id = static_cast<unsigned>(stroke.GetId());
        // A stroke listed twice would be decoded twice into one state at once.
        if (m_intermediates.count(id) != 0)
            Fail();
        m_intermediates[id].reset(new SDecodeIntermediate);
    }
}

void CDecode::DisposeIntermediate()
{
    m_intermediates.clear();
    m_strokeSections.clear();
}

void CDecode::DecodeBegin(const CBinStream& input, CAttributes* attributes)
{
    const CDecodeLegacy::CBinding legacy(m_legacy);
    if (attributes == nullptr)
        Fail();
    if (!ProbeFormat(input, &m_codec))
        Fail();
    m_metric = GetEncodeMetric(m_codec);

    if (CSectionCommon(m_attributes, attributes).Read(m_codec, m_metric, input) != kSectionOk)
        Fail();
    if (!OkOrMissing(CSectionCategory(attributes).Read(m_codec, m_metric, input)))
        Fail();
    if (CSectionMap(attributes).Read(m_codec, m_metric, input) != kSectionOk)
        Fail();
    // Every stroke needs a section of its own, at least a header, the fixed
    // fields and a stop header: a map that lists more strokes than that is
    // refused before anything is made for each of them.
    const uint64_t minSectionBytes =
        CSectionStroke::GetStrokeBinOffset(m_codec.format) + static_cast<uint64_t>(StoredWordBytes(m_metric));
    if (attributes->GetMap().GetStrokeList().size() * minSectionBytes >
        static_cast<uint64_t>(std::max(input.GetSize(), 0)))
        Fail();
    CreateIntermediate(attributes->GetMap());
    IndexStrokeSections(input);
    if (m_codec.format == Pexa::VektSmp::kFormat1 &&
        !OkOrMissing(CSectionProgram(attributes).Read(m_codec, m_metric, input)))
        Fail();
    if (!OkOrMissing(CSectionPreset(attributes).Read(m_codec, m_metric, input)))
        Fail();
}

void CDecode::IndexStrokeSections(const CBinStream& stream)
{
    m_strokeSections.clear();
    const uint32_t tag = CSectionStroke::GetHdr(m_codec.format).tag;
    const uint32_t hdrSize = GetSectionHdrSize(m_codec.format);
    CSectionIterator it(m_codec.format, stream);
    const uint64_t streamEnd = static_cast<uint64_t>(std::max(stream.GetSize(), 0));
    while (it.Seek(tag)) {
        const uint32_t payload = stream.Tell();
        if (payload + uint64_t(4) > streamEnd)
            break; // not even an id: no stroke is found from here on
        const uint32_t id = stream.GetU32();
        stream.Seek(payload);
        const uint32_t end = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(payload) + it.GetSize(), streamEnd));
        m_strokeSections.emplace(id, SStrokeSection{payload - hdrSize, end}); // the first one counts
    }
}

void CDecode::DecodeStroke(unsigned strokeId, const CBinStream& input, SStrokeAttributes* strokeAttributes,
                           CSmpStream* samples)
{
    const CDecodeLegacy::CBinding legacy(m_legacy);
    const auto found = m_intermediates.find(strokeId);
    if (found == m_intermediates.end() || strokeAttributes == nullptr || samples == nullptr)
        Fail();
    SDecodeIntermediate& im = *found->second;

    const auto section = m_strokeSections.find(strokeId);
    if (section == m_strokeSections.end())
        Fail();
    const uint32_t begin = section->second.headerOffset + GetSectionHdrSize(m_codec.format);
    const uint32_t end = section->second.end;
    SSmpAttributes smp;
    SAuxStrokeInfo aux;
    if (CSectionStroke(strokeId, strokeAttributes, &smp, &aux)
            .ReadAt(m_codec, m_metric, input, section->second.headerOffset) != kSectionOk)
        Fail();
    // The coded data must begin inside the stroke's own section.
    const uint32_t dataStart = input.Tell();
    if (dataStart < begin || dataStart >= end)
        Fail();
    // Room for the samples the blocks declare, no more: the count is bounded
    // by what the section's bytes can encode.
    const uint64_t declared = CountSamples(m_metric, input, end);
    if (declared > kMaxStrokeSamples)
        Fail();
    samples->Reserve(declared);

    im.strokeAttributes = strokeAttributes;
    im.sampleStream = samples;
    im.channelCnt = smp.channelCnt;
    // Every stroke starts from fresh filter histories.
    im.filters[0] = CFilter();
    im.filters[1] = CFilter();
    DecodeBlocks(im, m_metric, input, aux, smp, strokeAttributes->IsLoop(), end);
    // The block buffers are only needed while the stroke decodes.
    im.residuals.reset();
    im.blockBytes = std::vector<uint8_t>();
}

void CDecode::DecodeEnd(const CBinStream& input, CAttributes* attributes)
{
    const CDecodeLegacy::CBinding legacy(m_legacy);
    const Pexa::VektSmp::EFormat format = m_codec.format;
    if (format == Pexa::VektSmp::kFormat1 || format == Pexa::VektSmp::kFormat2) {
        if (attributes != nullptr && CDecodeLegacy::S_Get() != nullptr)
            DecodeLegacy_Resolve(attributes);
    } else if (format == Pexa::VektSmp::kFormat3 && attributes != nullptr) {
        CSectionMeta(attributes).Read(m_codec, m_metric, input); // its result does not matter
    }
    DisposeIntermediate();
    if (format == Pexa::VektSmp::kFormat1 || format == Pexa::VektSmp::kFormat2)
        DecodeLegacy_Dispose();
}

} // namespace VQ1
} // namespace Codec
} // namespace Brask
