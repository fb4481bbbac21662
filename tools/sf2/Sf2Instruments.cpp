#include "sf2/Sf2Instruments.h"

#include <algorithm>
#include <cstdlib>
#include <set>

#include "Pexa/SmpFormat.h"

namespace Sf2 {

using namespace Brask::Codec;

namespace {

constexpr uint32_t kMinFrames = 16;
constexpr uint32_t kMinLoopFrames = 16;
constexpr uint32_t kMaxRate = 65535;
constexpr uint32_t kMaxFrames = 1u << 26; // keeps every sample position of a stroke well inside an int

// Names for the file name and the common section: no underscores (they
// separate the name parts), nothing a file name may not hold.
wxString CleanName(const std::string& name)
{
    wxString out;
    for (const char c : name) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
            c == '-' || c == '+';
        out += keep ? c : '-';
    }
    out.Trim(true).Trim(false);
    return out.empty() ? wxString("Instrument") : out;
}

// Whether sample b can be the other channel of sample a: usable, of the other
// side, of the same length and rate.
bool Pairs(const SBank& bank, size_t a, size_t b)
{
    const SSampleHeader& h = bank.samples[a];
    const SSampleHeader& p = bank.samples[b];
    const uint16_t other = h.type == SSampleHeader::kLeft ? SSampleHeader::kRight : SSampleHeader::kLeft;
    return p.type == other && p.end - p.start == h.end - h.start && p.sampleRate == h.sampleRate && p.start < p.end &&
        p.end <= bank.sampleCount;
}

// The stereo partner of a left or right sample: the linked sample, or where
// the link is broken (banks often leave it 0), the neighbouring header that
// pairs with it. -1 when there is none.
int Partner(const SBank& bank, size_t index)
{
    const SSampleHeader& h = bank.samples[index];
    if (h.type != SSampleHeader::kLeft && h.type != SSampleHeader::kRight)
        return -1;
    if (h.link < bank.samples.size() && h.link != index && Pairs(bank, index, h.link))
        return h.link;
    if (index + 1 < bank.samples.size() && Pairs(bank, index, index + 1))
        return static_cast<int>(index + 1);
    if (index > 0 && Pairs(bank, index, index - 1))
        return static_cast<int>(index - 1);
    return -1;
}

// One stroke from the sample headers (a stereo pair: left, right). False when
// the stroke would be silent, too short or too fast.
bool MakeStroke(const SBank& bank, const SZone& zone, const std::vector<const SSampleHeader*>& channels, int id,
                SVsmpStroke& out)
{
    const SSampleHeader& first = *channels.front();
    if (first.sampleRate > kMaxRate)
        return false;
    uint32_t frames = first.end - first.start;
    const bool loopMode = zone.sampleModes == 1 || zone.sampleModes == 3;
    const bool loop = loopMode && first.loopStart >= first.start && first.loopEnd <= first.end &&
        first.loopStart < first.loopEnd && first.loopEnd - first.loopStart >= kMinLoopFrames;
    uint32_t loopBegin = frames;
    if (loop) {
        loopBegin = first.loopStart - first.start;
        frames = first.loopEnd - first.start;
    }
    if (frames < kMinFrames || frames > kMaxFrames)
        return false;

    const int count = static_cast<int>(channels.size());
    out.samples.reset(new CSmpStreamMemory);
    CSmpStreamMemory& s = *out.samples;
    int peak = 0;
    for (uint32_t f = 0; f < frames; ++f) {
        for (const SSampleHeader* c : channels) {
            const int v = bank.SampleAt(static_cast<size_t>(c->start) + f);
            s << v;
            if (std::abs(v) > std::abs(peak))
                peak = v;
        }
    }
    if (peak == 0)
        return false;

    SSmpAttributes a;
    a.sampleRate = static_cast<int>(first.sampleRate);
    a.channelCnt = count;
    a.srcBitDepth = 16;
    a.secondStart = 0;
    a.loopEnd = static_cast<int>(frames) * count;
    a.loopBegin = static_cast<int>(loopBegin) * count; // a one-shot's loop is empty
    a.srcPeak = peak;
    s.SetAttributes(a);

    out.attributes = SStrokeAttributes();
    out.attributes.SetID(id);
    out.attributes.SetRootKey(zone.rootKey >= 0 ? zone.rootKey
                                                : (first.originalPitch <= 127 ? first.originalPitch : 60));
    out.attributes.EnableLoop(loop);
    return true;
}

} // namespace

bool MakeInstrument(const SBank& bank, size_t index, int format, unsigned number, SVsmpInstrument& out)
{
    if (index >= bank.instruments.size())
        return false;
    const SInstrument& instrument = bank.instruments[index];
    out = SVsmpInstrument();
    out.codec = SCodec(static_cast<Pexa::VektSmp::EFormat>(format), Pexa::VektSmp::kMetricFreescale);
    out.attributes.reset(new CAttributes);

    std::set<size_t> used;
    std::vector<const SZone*> zones;
    for (const SZone& zone : instrument.zones) {
        if (out.strokes.size() >= kMaxStrokes)
            break;
        if (used.count(zone.sample))
            continue;
        std::vector<const SSampleHeader*> channels;
        const int partner = Partner(bank, zone.sample);
        if (partner >= 0 && !used.count(static_cast<size_t>(partner))) {
            const bool left = bank.samples[zone.sample].type == SSampleHeader::kLeft;
            channels.push_back(&bank.samples[left ? zone.sample : static_cast<size_t>(partner)]);
            channels.push_back(&bank.samples[left ? static_cast<size_t>(partner) : zone.sample]);
            used.insert(static_cast<size_t>(partner));
        } else {
            channels.push_back(&bank.samples[zone.sample]);
        }
        used.insert(zone.sample);
        SVsmpStroke stroke;
        if (!MakeStroke(bank, zone, channels, static_cast<int>(out.strokes.size()) + 1, stroke))
            continue;
        out.sampleCount += static_cast<uint64_t>(stroke.samples->GetLength());
        out.strokes.push_back(std::move(stroke));
        zones.push_back(&zone);
    }
    if (out.strokes.empty())
        return false;

    // One zone per stroke, as formats 1 and 2 keep their key map.
    SMapAttributes& map = out.attributes->AddMap();
    for (size_t i = 0; i < out.strokes.size(); ++i) {
        const int root = out.strokes[i].attributes.GetRootKey();
        SMapAttributes::SZoneParams params(static_cast<unsigned>(root));
        params.SetNoteExtend(std::clamp(static_cast<int>(zones[i]->keyHigh) - root, 0, 127));
        params.SetZoneMode(Pexa::VektSmp::kZoneMode1);
        map.AddZone(params);
        map.AddStroke(SMapAttributes::SStrokeParams(out.strokes[i].attributes.GetID()));
    }

    const wxString name = CleanName(instrument.name);
    const wxString part2 = wxString::Format("%03u", number);
    SCommonAttributes& common = out.attributes->AddCommon();
    if (format == 1) {
        // Format 1 keeps its names and revision in the file name alone.
        common.SetEditorVersion(2, 17);
        out.fileName = "Fluid_" + part2 + "_" + name + " 1.0.vsmp";
    } else {
        common.SetName("Fluid", part2, name, false);
        common.SetRevision(1);
        common.SetEditorVersion(3, 4);
        out.fileName = "Fluid_" + part2 + "_" + name + ".vsmp";
    }
    return true;
}

} // namespace Sf2
