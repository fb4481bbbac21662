/*
 * Runs the decoder's three phases over one stream. DecodeBegin probes the format and takes the
 * encode metric. It then reads the common, category, map, program (format 1 only) and preset
 * sections in that order, and creates one intermediate per mapped stroke. DecodeStroke finds the
 * stroke's section by tag and id, reads its header, and decodes the blocks up to that section's
 * end into the stroke's intermediate. DecodeEnd completes the attributes and drops every
 * intermediate.
 */
#include "Brask/Codec/VQ1/VQ1Decode.h"

#include "Brask/Codec/DecodeLegacy.h"
#include "Brask/Codec/VQ1/VQ1Sections.h"

#include <algorithm>

namespace Brask {
namespace Codec {
namespace VQ1 {

namespace {

// All failures here surface as the single decode error the caller expects.
[[noreturn]] void Fail()
{
    throw CSmpDecode::kDecodeFailed;
}

// Optional sections may be absent; only a read that fails outright stops the decode.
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
}

void CDecode::DecodeBegin(const CBinStream& input, CAttributes* attributes)
{
    // Binds this decoder's legacy slot for the section readers called in this step.
    const CDecodeLegacy::CBinding legacy(m_legacy);
    if (attributes == nullptr)
        Fail();
    if (!ProbeFormat(input, &m_codec))
        Fail();
    // Copied into the decoder, so later steps and stroke threads read it without another lookup.
    m_metric = GetEncodeMetric(m_codec);

    if (CSectionCommon(m_attributes, attributes).Read(m_codec, m_metric, input) != kSectionOk)
        Fail();
    if (!OkOrMissing(CSectionCategory(attributes).Read(m_codec, m_metric, input)))
        Fail();
    if (CSectionMap(attributes).Read(m_codec, m_metric, input) != kSectionOk)
        Fail();
    // Needs the map just read, since it lists the strokes; a duplicate id fails here.
    CreateIntermediate(attributes->GetMap());
    if (m_codec.format == Pexa::VektSmp::kFormat1 &&
        !OkOrMissing(CSectionProgram(attributes).Read(m_codec, m_metric, input)))
        Fail();
    if (!OkOrMissing(CSectionPreset(attributes).Read(m_codec, m_metric, input)))
        Fail();
}

bool CDecode::FindStrokeSection(unsigned strokeId, const CBinStream& stream, uint32_t& begin, uint32_t& end) const
{
    const uint32_t tag = CSectionStroke::GetHdr(m_codec.format).tag;
    CSectionIterator it(m_codec.format, stream);
    // A negative size is treated as 0, so every section check below then fails.
    const uint64_t streamEnd = static_cast<uint64_t>(std::max(stream.GetSize(), 0));
    while (it.Seek(tag)) {
        const uint32_t payload = stream.Tell();
        // A payload too short to hold the stroke id ends the search, e.g. payload 100 in a
        // 102-byte stream.
        if (payload + uint64_t(4) > streamEnd)
            return false;
        const uint32_t id = stream.GetU32();
        // Seeks back to the payload so the iterator and the section reader continue from there.
        stream.Seek(payload);
        if (id == strokeId) {
            begin = payload;
            // The end is clamped to the stream: a section claiming 1000 bytes at payload 100 of a
            // 600-byte stream ends at 600.
            end = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(payload) + it.GetSize(), streamEnd));
            return true;
        }
    }
    return false;
}

void CDecode::DecodeStroke(unsigned strokeId, const CBinStream& input, SStrokeAttributes* strokeAttributes,
                           CSmpStream* samples)
{
    const CDecodeLegacy::CBinding legacy(m_legacy);
    const auto found = m_intermediates.find(strokeId);
    if (found == m_intermediates.end() || strokeAttributes == nullptr || samples == nullptr)
        Fail();
    SDecodeIntermediate& im = *found->second;

    uint32_t begin = 0, end = 0;
    if (!FindStrokeSection(strokeId, input, begin, end))
        Fail();
    SSmpAttributes smp;
    SAuxStrokeInfo aux;
    // Reads from the payload start left by the search; afterwards the stream stands at the
    // stroke's first block header.
    if (CSectionStroke(strokeId, strokeAttributes, &smp, &aux).Read(m_codec, m_metric, input) != kSectionOk)
        Fail();
    // The coded data must begin inside the stroke's own section.
    const uint32_t dataStart = input.Tell();
    // Rejects a header that points the data outside the section, e.g. into another stroke.
    if (dataStart < begin || dataStart >= end)
        Fail();

    im.strokeAttributes = strokeAttributes;
    im.sampleStream = samples;
    im.channelCnt = smp.channelCnt;
    // Every stroke starts from fresh filter histories.
    im.filters[0] = CFilter();
    im.filters[1] = CFilter();
    DecodeBlocks(im, m_metric, input, aux, smp, strokeAttributes->IsLoop(), end);
    // The block buffers are only needed while the stroke decodes.
    im.residuals.reset();
    // Assigning an empty vector releases its capacity, which clear() would keep.
    im.blockBytes = std::vector<uint8_t>();
}

void CDecode::DecodeEnd(const CBinStream& input, CAttributes* attributes)
{
    const CDecodeLegacy::CBinding legacy(m_legacy);
    const Pexa::VektSmp::EFormat format = m_codec.format;
    if (format == Pexa::VektSmp::kFormat1 || format == Pexa::VektSmp::kFormat2) {
        // Legacy zones are only resolved when a resolver is bound.
        if (attributes != nullptr && CDecodeLegacy::S_Get() != nullptr)
            DecodeLegacy_Resolve(attributes);
    } else if (format == Pexa::VektSmp::kFormat3 && attributes != nullptr) {
        CSectionMeta(attributes).Read(m_codec, m_metric, input); // its result does not matter
    }
    // Intermediates go before the legacy resolver is disposed.
    DisposeIntermediate();
    if (format == Pexa::VektSmp::kFormat1 || format == Pexa::VektSmp::kFormat2)
        DecodeLegacy_Dispose();
}

} // namespace VQ1
} // namespace Codec
} // namespace Brask
