/*
 * Converts the key map between the attributes and the stream. The map holds levels and detunes for
 * the whole map and for each key, then the strokes. Format 3 groups the strokes into zones;
 * formats 1 and 2 list them flat, each with its own level, detune and zone data. Read picks the
 * header, seeks it and hands the section size to Read_f3 or Read_f12. Each of these checks a fixed
 * block before parsing and checks each counted run before reading it. ReadLevels and WriteLevels
 * share the level layout. Read_f12 feeds each stroke's zone data to the legacy resolver, and the
 * flat writer takes it back from the map through CDecodeLegacy::GetZone.
 */
#include "Brask/Codec/VQ1/VQ1SectionMap.h"

#include "Brask/Codec/DecodeLegacy.h"
#include "Brask/Codec/ParamScale.h"

#include <algorithm>

namespace Brask {
namespace Codec {
namespace VQ1 {

using namespace Pexa::VektSmp;

namespace {

// The key table is 128 keys of two U24 each. Format 3's fixed block is the global level and detune
// (6 bytes), the table and the zone-count byte, which is 775. Formats 1 and 2 add three skipped
// U24 (15 bytes before the table) and end in a U24 stroke count, which is 786.
constexpr uint64_t kKeyTableSize = 128 * 6;
constexpr uint64_t kFixedSize_f3 = 6 + kKeyTableSize + 1;   // up to and with the zone count
constexpr uint64_t kFixedSize_f12 = 15 + kKeyTableSize + 3; // up to and with the stroke count
constexpr uint64_t kZoneHdrSize = 5;
// A format-3 zone header is root, extend and mode bytes plus a U16 stroke count (5 bytes); each of
// its strokes is a U32 id and a U16 strength (6). A flat stroke is id, level and detune (U24
// each), an extend byte and a U16 strength, which is 12; format 2 adds mode and pad bytes for 14.
constexpr uint64_t kZoneStrokeSize = 6;
constexpr uint64_t kStrokeEntrySize_f1 = 12;
constexpr uint64_t kStrokeEntrySize_f2 = 14;
// Only the low 24 bits are kept, so a negative detune is stored in 24-bit two's complement. For
// example, -256 becomes 0xFFFF00, which reads back as -256 when taken as a signed 24-bit value.
constexpr uint32_t kLow24 = 0xFFFFFF;

void ReadLevels(const CBinStream& stream, SMapAttributes& map, bool withSkippedFields)
{
    map.SetGlobalLevel(DSP2Level(static_cast<int>(stream.GetU24())));
    map.SetGlobalDetune(DSP2Detune(stream.GetS24()));
    // Formats 1 and 2 hold three more U24 after the global pair. They are read and dropped, and
    // written as zeros.
    if (withSkippedFields) {
        for (int i = 0; i < 3; ++i)
            stream.GetU24();
    }
    for (int k = 0; k < SMapAttributes::kKeyCnt; ++k) {
        map.SetNoteLevel(k, DSP2Level(static_cast<int>(stream.GetU24())));
        map.SetNoteDetune(k, DSP2Detune(stream.GetS24()));
    }
}

void WriteLevels(CBinStream* stream, const SMapAttributes& map, bool withSkippedFields)
{
    stream->PutU24(static_cast<uint32_t>(Level2DSP(map.GetGlobalLevel())) & kLow24);
    stream->PutU24(static_cast<uint32_t>(Detune2DSP(map.GetGlobalDetune())) & kLow24);
    if (withSkippedFields) {
        for (int i = 0; i < 3; ++i)
            stream->PutU24(0);
    }
    for (size_t k = 0; k < SMapAttributes::kKeyCnt; ++k) {
        stream->PutU24(static_cast<uint32_t>(Level2DSP(map.noteLevel[k])) & kLow24);
        stream->PutU24(static_cast<uint32_t>(Detune2DSP(map.noteDetune[k])) & kLow24);
    }
}

} // namespace

const SSectionHeader& CSectionMap::GetHdr(EFormat format) const
{
    switch (format) {
    case kFormat1: return kSecMap_f1;
    case kFormat2: return kSecMap_f2;
    default: return kSecMap_f3;
    }
}

ESectionResult CSectionMap::Read(const SCodec& codec, const SMetric& metric, const CBinStream& stream)
{
    if (GetA() == nullptr)
        return kSectionBadFormat;
    const EFormat format = codec.format;
    if (format != kFormat1 && format != kFormat2 && format != kFormat3)
        return kSectionBadFormat;

    CSectionIterator it(format, stream);
    ESectionResult r;
    if (format == kFormat1) {
        // Version-8 maps are accepted too; their size is corrected by the iterator.
        r = SeekVersionRange(it, kTagMap, 8, kSecMap_f1.version, kSectionAnySize);
    } else {
        r = Seek(it, GetHdr(format));
    }
    if (r != kSectionOk)
        return r;
    return format == kFormat3 ? Read_f3(metric, stream, it.GetSize()) : Read_f12(codec, metric, stream, it.GetSize());
}

ESectionResult CSectionMap::Read_f3(const SMetric& metric, const CBinStream& stream, uint32_t size)
{
    CScopedSectionReader reader(metric, stream, size);
    if (!reader.Has(kFixedSize_f3))
        return kSectionBadSize;

    SMapAttributes& map = GetA()->AddMap();
    ReadLevels(stream, map, false);
    const unsigned zoneCnt = stream.GetU8();
    for (unsigned z = 0; z < zoneCnt; ++z) {
        if (!reader.Has(kZoneHdrSize))
            return kSectionBadSize;
        SMapAttributes::SZoneParams zone(stream.GetU8());
        zone.SetNoteExtend(static_cast<int>(stream.GetU8()));
        zone.SetZoneMode(static_cast<EZoneMode>(stream.GetU8()));
        map.AddZone(zone);
        const unsigned strokeCnt = stream.GetU16();
        // The count is at most 65535, so six times it cannot overflow. It is checked before any
        // stroke is read.
        if (!reader.Has(kZoneStrokeSize * strokeCnt))
            return kSectionBadSize;
        for (unsigned s = 0; s < strokeCnt; ++s) {
            SMapAttributes::SStrokeParams stroke(static_cast<int>(stream.GetU32()));
            stroke.SetStrength(static_cast<int>(stream.GetU16()));
            map.AddStroke(stroke);
        }
    }
    return kSectionOk;
}

ESectionResult CSectionMap::Read_f12(const SCodec& codec, const SMetric& metric, const CBinStream& stream,
                                     uint32_t size)
{
    const bool f2 = codec.format == kFormat2;
    CScopedSectionReader reader(metric, stream, size);
    if (!reader.Has(kFixedSize_f12))
        return kSectionBadSize;

    SMapAttributes& map = GetA()->AddMap();
    ReadLevels(stream, map, true);
    const uint32_t strokeCnt = stream.GetU24();
    // A U24 count is at most 16777215, so 14 times it stays well within 64 bits.
    if (!reader.Has((f2 ? kStrokeEntrySize_f2 : kStrokeEntrySize_f1) * strokeCnt))
        return kSectionBadSize;

    CDecodeLegacy* legacy = CDecodeLegacy::S_Get();
    // Memory is reserved only after the count has passed the size check, so a bogus count in a
    // short section reserves nothing.
    map.strokes.reserve(map.strokes.size() + strokeCnt);
    for (uint32_t i = 0; i < strokeCnt; ++i) {
        const uint32_t id = stream.GetU24();
        SMapAttributes::SStrokeParams stroke(static_cast<int>(id));
        stroke.SetLevel(DSP2Level(static_cast<int>(stream.GetU24())));
        stroke.SetDetune(DSP2Detune(stream.GetS24()));
        const int noteExtend = static_cast<int>(stream.GetU8());
        stroke.SetStrength(static_cast<int>(stream.GetU16()));
        map.AddStroke(stroke);
        // The extend byte and, in format 2, the zone mode go only to the legacy resolver; the pad
        // byte after the mode is skipped. Without a resolver, these values are dropped.
        if (f2) {
            const EZoneMode zoneMode = static_cast<EZoneMode>(stream.GetU8());
            stream.GetU8();
            if (legacy != nullptr)
                legacy->Add(id, noteExtend, zoneMode);
        } else if (legacy != nullptr) {
            legacy->Add(id, noteExtend);
        }
    }
    return kSectionOk;
}

void CSectionMap::Write(const SCodec& codec, const SMetric& metric, CBinStream* stream) const
{
    const SMapAttributes& map = GetA()->GetMap();
    const EFormat format = codec.format;
    CScopedSectionWriter writer(codec, metric, GetHdr(format), stream);

    if (format == kFormat3) {
        WriteLevels(stream, map, false);
        const auto& zones = map.GetZoneList();
        const auto& strokes = map.GetStrokeList();
        // Zones past 255 are dropped along with their strokes.
        const size_t zoneCnt = std::min<size_t>(zones.size(), kMaxZones);
        stream->PutU8(static_cast<uint8_t>(zoneCnt));
        size_t next = 0; // first stroke of the zone being written
        for (size_t z = 0; z < zoneCnt; ++z) {
            const SMapAttributes::SZoneParams& zone = zones[z];
            // The zone's own strokes (never past the list), of which the count
            // field holds at most 65535.
            const size_t own = std::min<size_t>(zone.GetStrokeCnt(), strokes.size() - next);
            const size_t cnt = std::min<size_t>(own, kMaxZoneStrokes);
            stream->PutU8(static_cast<uint8_t>(zone.GetRootKey()));
            stream->PutU8(static_cast<uint8_t>(zone.GetNoteExtend()));
            stream->PutU8(static_cast<uint8_t>(zone.GetZoneMode()));
            stream->PutU16(static_cast<uint32_t>(cnt));
            for (size_t s = 0; s < cnt; ++s) {
                stream->PutU32(static_cast<uint32_t>(strokes[next + s].GetId()));
                stream->PutU16(static_cast<uint32_t>(strokes[next + s].GetStrength()));
            }
            // Advancing by the zone's own count, not the capped one, keeps the next zone on its
            // own strokes. For example, zones of 3 and 2 strokes over a list of 5 write strokes
            // 0-2 and then 3-4. Since next never passes strokes.size(), the subtraction above
            // cannot wrap.
            next += own;
        }
    } else if (format == kFormat1 || format == kFormat2) {
        WriteLevels(stream, map, true);
        const auto& strokes = map.GetStrokeList();
        stream->PutU24(static_cast<uint32_t>(strokes.size()));
        for (size_t i = 0; i < strokes.size(); ++i) {
            const SMapAttributes::SStrokeParams& stroke = strokes[i];
            // The zone that holds this stroke: the position in the list, counted from 1.
            const SMapAttributes::SZoneParams& zone = CDecodeLegacy::GetZone(map, static_cast<int>(i + 1));
            stream->PutU24(static_cast<uint32_t>(stroke.GetId()));
            stream->PutU24(static_cast<uint32_t>(Level2DSP(stroke.GetLevel())) & kLow24);
            stream->PutU24(static_cast<uint32_t>(Detune2DSP(stroke.GetDetune())) & kLow24);
            stream->PutU8(static_cast<uint8_t>(zone.GetNoteExtend()));
            stream->PutU16(static_cast<uint32_t>(stroke.GetStrength()));
            if (format == kFormat2) {
                stream->PutU8(static_cast<uint8_t>(zone.GetZoneMode()));
                stream->PutU8(0);
            }
        }
    }
}

} // namespace VQ1
} // namespace Codec
} // namespace Brask
