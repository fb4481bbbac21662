#include "Brask/Transcode/OutputCheck.h"

#include "Brask/Codec/CodecFactory.h"
#include "Brask/Codec/SmpCodec.h"
#include "Brask/Codec/Util/CodecResult.h"
#include "Brask/Codec/Util/DecodeMultiThreaded.h"
#include "Brask/Codec/Util/VektFile.h"
#include "Brask/Codec/VQ1/VQ1SectionBase.h"
#include "Pexa/SampLib.h"

#include <exception>
#include <memory>
#include <set>

namespace Brask {
namespace Transcode {

namespace {

// A stroke id is stored as an unsigned 32-bit value; the model keeps it in an int.
uint32_t Id(int id)
{
    return static_cast<uint32_t>(id);
}

// The ids of the stroke sections, in stream order: one walk over the section
// headers, reading the first payload word (the id) of each stroke section.
std::vector<uint32_t> WrittenStrokeIds(const Codec::CBinStream& stream, Pexa::VektSmp::EFormat format)
{
    std::vector<uint32_t> ids;
    Codec::VQ1::CSectionIterator it(format, stream);
    while (it.Seek(Pexa::VektSmp::kTagStroke)) {
        if (uint64_t(stream.Tell()) + 4 > uint64_t(stream.GetSize()))
            break;
        ids.push_back(stream.GetU32());
        stream.Seek(stream.Tell() - 4); // the walk goes on from the payload's start
    }
    return ids;
}

} // namespace

wxString CheckOutput(const Codec::CAttributes& attributes, const std::vector<uint32_t>& writtenIds)
{
    const Codec::SMapAttributes& map = attributes.GetMap();
    const std::vector<Codec::SMapAttributes::SStrokeParams>& list = map.GetStrokeList();
    uint64_t zoned = 0;
    for (const Codec::SMapAttributes::SZoneParams& zone : map.GetZoneList())
        zoned += zone.GetStrokeCnt();
    if (zoned > list.size())
        return wxString::Format("the zones of the map count %llu strokes, the map lists %zu",
                                static_cast<unsigned long long>(zoned), list.size());

    // The strokes a player can reach: those of the zones (the list's first
    // entries, zone after zone). Entries after them belong to no zone.
    std::set<uint32_t> listed;
    for (size_t i = 0; i < zoned; ++i) {
        if (!listed.insert(Id(list[i].GetId())).second)
            return wxString::Format("the map lists stroke %u twice", Id(list[i].GetId()));
    }
    std::set<uint32_t> written;
    for (const uint32_t id : writtenIds) {
        if (!written.insert(id).second)
            return wxString::Format("stroke %u is written twice", id);
        if (listed.count(id) == 0)
            return wxString::Format("stroke %u is written but no zone of the map lists it", id);
    }
    for (size_t i = 0; i < zoned; ++i) {
        if (written.count(Id(list[i].GetId())) == 0)
            return wxString::Format("the map lists stroke %u, which is not written", Id(list[i].GetId()));
    }
    return wxString();
}

wxString CheckOutput(const SWrittenResult& result)
{
    // The container as written, with the checks of a file load, read where it lies.
    Codec::Util::SVektPayload found;
    if (!Codec::Util::FindVektPayload(result.bytes.data(), result.bytes.size(), found))
        return "the result cannot be read back";
    const Codec::Util::CBinStreamRef payload(found.bytes, found.size);
    const Codec::SCodec codec = Codec::ProbeCodec(payload);
    if (codec.GetFormat() == Pexa::VektSmp::kFormatNone)
        return "the result's format is not recognised";

    Codec::CAttributes written;
    try {
        Codec::SDecodeAttributes options;
        const std::unique_ptr<Codec::CSmpDecode> decoder = Codec::CreateDecoder(codec, options);
        if (!decoder)
            return "the result's format is not recognised";
        decoder->DecodeBegin(payload, &written);
    } catch (...) {
        return "the result's map cannot be read";
    }
    const std::vector<uint32_t> ids = WrittenStrokeIds(payload, codec.format);
    const wxString fault = CheckOutput(written, ids);
    if (!fault.empty())
        return fault;

    const std::set<uint32_t> present(ids.begin(), ids.end());
    for (const std::unique_ptr<Codec::Util::CStrokeIO>& stroke : result.strokes) {
        if (stroke && stroke->GetStrokeAttr() && present.count(Id(stroke->GetStrokeAttr()->GetID())) == 0)
            return wxString::Format("stroke %u of the source is not written", Id(stroke->GetStrokeAttr()->GetID()));
    }
    return wxString();
}

} // namespace Transcode
} // namespace Brask
