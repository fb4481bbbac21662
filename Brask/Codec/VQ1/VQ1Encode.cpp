/*
 * Runs one instrument through three calls. EncodeBegin stores the attributes, builds an empty
 * intermediate for each stroke of the map and writes the sections that go before the strokes into
 * the head stream and those that go after them into the tail stream. EncodeStroke fills one
 * stroke's intermediate from a CStrokeCoder run. EncodeEnd joins the head stream, the stroke
 * sections and the tail stream, and then frees them. Only a pointer to the attributes is kept, so
 * the object passed to EncodeBegin must outlive EncodeEnd.
 */
#include "Brask/Codec/VQ1/VQ1Encode.h"

#include "Brask/Codec/VQ1/VQ1Sections.h"

#include <algorithm>
#include <cstdlib>

namespace Brask {
namespace Codec {
namespace VQ1 {

namespace {

// Writes one section and counts the bytes it took.
template <class TSection>
void WriteSection(TSection&& section, const SCodec& codec, const SMetric& metric, CBinStream* stream,
                  CProgress& progress)
{
    // The byte count is the change in Tell, so it is right only if the section appends at the
    // stream's current position.
    const uint32_t before = stream->Tell();
    section.Write(codec, metric, stream);
    progress.AddProducedBytes(stream->Tell() - before);
}

// A format-3 map lists every stroke in exactly one zone, in at most 255 zones
// of at most 65535 strokes. An instrument that does not fit is refused rather
// than written with strokes missing from its map.
void CheckZones(const SMapAttributes& map)
{
    const auto& zones = map.GetZoneList();
    if (zones.size() > CSectionMap::kMaxZones)
        throw CSmpEncode::kTooManyZones;
    // The sum is compared with the stroke list, so a stroke left out of every zone, or counted in
    // two zones, gives a total that does not match and is refused.
    uint64_t listed = 0;
    for (const SMapAttributes::SZoneParams& zone : zones) {
        if (zone.GetStrokeCnt() > CSectionMap::kMaxZoneStrokes)
            throw CSmpEncode::kInvalidInput;
        listed += zone.GetStrokeCnt();
    }
    if (listed != map.GetStrokeList().size())
        throw CSmpEncode::kInvalidInput;
}

} // namespace

CEncode::CEncode(const SCodec& codec, const SEncodeAttributes& attributes, CProgress& progress)
    : m_codec(codec),
      m_metric(GetEncodeMetric(codec)),
      m_tgtBitDepth(attributes.targetBitDepth),
      m_fixedWidth(attributes.fixedWidthMode),
      m_noCompress(attributes.noCompressMode),
      m_progress(progress)
{
    // Only the constructor writes these options. Concurrent EncodeStroke calls read them without
    // locking.
    m_inputOptions.SetReqTgtBitDepth(attributes.targetBitDepth);
    // The normalise mode comes in as a plain int and is cast to the input enum unchecked.
    m_inputOptions.SetNormalizeMode(static_cast<CSmpInput::ENormalizeEncode>(attributes.normalizeMode));
}

CEncode::~CEncode()
{
    DisposeIntermediate();
}

void CEncode::CreateIntermediate(const SMapAttributes& map)
{
    for (const SMapAttributes::SStrokeParams& stroke : map.GetStrokeList()) {
        // Ids are keys of an ordered map. That order sets the tie rule of the global peak and the
        // descending order of the stroke sections.
        const unsigned id = static_cast<unsigned>(stroke.GetId());
        // A stroke listed twice would be coded twice into one stream at once.
        if (m_intermediates.count(id) != 0)
            throw kInvalidInput;
        m_intermediates[id].reset(new SStrokeIntermediate);
    }
    m_headStream.reset(new CBinStreamMemory);
    m_tailStream.reset(new CBinStreamMemory);
}

void CEncode::DisposeIntermediate()
{
    m_intermediates.clear();
    m_headStream.reset();
    m_tailStream.reset();
}

int CEncode::GetGlobalPeak14() const
{
    int peak = 0;
    for (const auto& entry : m_intermediates) { // ascending id
        const int p = entry.second->auxInfo.peak;
        // Comparing through llabs on long long avoids the overflow of abs(INT_MIN). Example: peaks
        // -300 (id 1) and 300 (id 2) give -300, because the test is strict.
        if (std::llabs(static_cast<long long>(p)) > std::llabs(static_cast<long long>(peak)))
            peak = p;
    }
    return peak;
}

CSmpInput::SOptions CEncode::GetInputOptions() const
{
    CSmpInput::SOptions options = m_inputOptions;
    // Before EncodeBegin, m_attributes is null and the stored options are returned unchanged.
    if (m_attributes != nullptr && m_attributes->GetCommon().IsTranscoded())
        options.SetNormalizeMode(CSmpInput::kNormBitDepth);
    return options;
}

const SStrokeIntermediate* CEncode::GetIntermediate(unsigned strokeId) const
{
    const auto found = m_intermediates.find(strokeId);
    return found == m_intermediates.end() ? nullptr : found->second.get();
}

void CEncode::EncodeBegin(const CAttributes& attributes)
{
    // The pointer is read again by EncodeStroke and EncodeEnd.
    m_attributes = &attributes;
    m_progress.Reset();
    // The previous encoding's intermediates and streams are dropped before the new map's are
    // created.
    DisposeIntermediate();
    CreateIntermediate(attributes.GetMap());

    const Pexa::VektSmp::EFormat format = m_codec.format;
    // The zone check runs after the intermediates exist but before any byte is written. A refused
    // map leaves the head and tail streams empty.
    if (format == Pexa::VektSmp::kFormat3)
        CheckZones(attributes.GetMap());
    CBinStream* head = m_headStream.get();
    Log("Build VSMP Section\n");
    WriteSection(CSectionVSMP(attributes), m_codec, m_metric, head, m_progress);
    Log("Build Common Section\n");
    WriteSection(CSectionCommon(attributes), m_codec, m_metric, head, m_progress);
    // Category is written only for formats 2 and 3, and only when present.
    if ((format == Pexa::VektSmp::kFormat2 || format == Pexa::VektSmp::kFormat3) && attributes.HasCategory()) {
        Log("Build Category Section\n");
        WriteSection(CSectionCategory(attributes), m_codec, m_metric, head, m_progress);
    }
    Log("Build Map Section\n");
    WriteSection(CSectionMap(attributes), m_codec, m_metric, head, m_progress);

    CBinStream* tail = m_tailStream.get();
    if (attributes.HasPreset()) {
        Log("Build Preset Section\n");
        WriteSection(CSectionPreset(attributes), m_codec, m_metric, tail, m_progress);
    }
    // Preset goes to the tail in every format, while a program section is written only for format
    // 1.
    if (format == Pexa::VektSmp::kFormat1 && attributes.HasProgram()) {
        Log("Build Program Section\n");
        WriteSection(CSectionProgram(attributes), m_codec, m_metric, tail, m_progress);
    }
}

void CEncode::EncodeStroke(const SStrokeAttributes& strokeAttributes, const CSmpStream& samples)
{
    const auto found = m_intermediates.find(static_cast<unsigned>(strokeAttributes.GetID()));
    // This covers a stroke id that is not in the map, and a call made before EncodeBegin or after
    // EncodeEnd.
    if (found == m_intermediates.end() || m_attributes == nullptr)
        throw kNoIntermediate;
    SStrokeIntermediate& im = *found->second;

    CSmpInput input(samples, 16384, GetInputOptions());
    im.strokeAttributes = strokeAttributes;
    im.smpAttributes = samples.GetAttributes();
    // The aux info is reset, so re-encoding a stroke drops earlier offsets. The peak is stored
    // before coding for GetGlobalPeak14.
    im.auxInfo = SAuxStrokeInfo();
    im.auxInfo.peak = input.GetPeak_();

    SStrokeCoding coding;
    coding.metric = &m_metric;
    coding.tgtBitDepth = m_tgtBitDepth;
    coding.fixedWidth = m_fixedWidth != 0;
    coding.noCompress = m_noCompress != 0;
    coding.loop = strokeAttributes.IsLoop();
    coding.strokeId = strokeAttributes.GetID();
    coding.progress = &m_progress;
    CStrokeCoder coder(coding, input);
    coder.Encode(&im.codedData, &im.auxInfo);
    // This is read after Encode, which sets the input's target bit depth and may lower it.
    im.auxInfo.encodeShift = input.GetEncodeShift();
}

uint64_t CEncode::GetEndSizeHint() const
{
    // A stroke section's header and its padding to the granule take less
    // than this beside the coded data; the map and meta sections are small.
    constexpr uint64_t kStrokeRoom = 640;
    // Example: head 1000 bytes, tail 200, strokes with 5000 and 0 coded bytes give 65536 + 1000 +
    // 200 + 5640 + 640 = 73016. Negative stream sizes count as 0.
    constexpr uint64_t kRest = 64 << 10;
    uint64_t bytes = kRest;
    if (m_headStream)
        bytes += static_cast<uint64_t>(std::max(m_headStream->GetSize(), 0));
    if (m_tailStream)
        bytes += static_cast<uint64_t>(std::max(m_tailStream->GetSize(), 0));
    for (const auto& entry : m_intermediates)
        bytes += static_cast<uint64_t>(std::max(entry.second->codedData.GetSize(), 0)) + kStrokeRoom;
    return bytes;
}

void CEncode::EncodeEnd(CBinStream* output)
{
    // DisposeIntermediate at the end clears the head stream, so a second EncodeEnd without a new
    // EncodeBegin throws here.
    if (output == nullptr || m_attributes == nullptr || !m_headStream)
        throw kNoIntermediate;
    output->PutStream(*m_headStream);

    // An instrument converted before keeps its levels as they are.
    m_globalNormalize.globalPeak14 = GetGlobalPeak14();
    m_globalNormalize.isGlobalNormalize = !m_attributes->GetCommon().IsTranscoded();
    // Iterating the ordered map in reverse writes the stroke sections highest id first.
    for (auto it = m_intermediates.rbegin(); it != m_intermediates.rend(); ++it) { // descending id
        const SStrokeIntermediate& im = *it->second;
        Log("Build Stroke Section\n");
        WriteSection(CSectionStroke(im.strokeAttributes, im.smpAttributes, im.auxInfo, im.codedData, m_globalNormalize),
                     m_codec, m_metric, output, m_progress);
    }

    output->PutStream(*m_tailStream);
    if (m_codec.format == Pexa::VektSmp::kFormat3) {
        const SMetaAttributes* meta = m_attributes->GetMeta();
        // The fill is checked before the meta section is written. On kFillTooLarge the output
        // already holds everything before it, and the intermediates stay until the next
        // EncodeBegin or the destructor.
        if (meta != nullptr && CSectionMeta::S_GetFillZeros(*meta, output->Tell()) > CSectionMeta::kMaxFillZeros)
            throw kFillTooLarge;
        CSectionMeta(*m_attributes).Write(m_codec, m_metric, output);
    }
    // After this, EncodeStroke and EncodeEnd throw kNoIntermediate until EncodeBegin runs again.
    DisposeIntermediate();
}

} // namespace VQ1
} // namespace Codec
} // namespace Brask
