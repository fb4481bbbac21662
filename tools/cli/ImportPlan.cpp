/*
 * Turns sound files into a plan of strokes, turns a plan into an instrument in the attribute
 * model, and looks up categories by name. PlanWavFiles reads each WAV and settles its root key,
 * loop and second start, reporting what is lost through NoteSampleChanges. AssembleInstrument
 * checks the plan, groups strokes into zones with Zones, sets the names, category and key map, and
 * builds each stroke's sample stream with MakeStroke. Stroke ids count from 1 across all zones in
 * map order, so a map stroke and the decoded stroke holding its samples carry the same id. A
 * failure fills an SImportProblem and returns false, while warnings only accumulate in the
 * caller's vector.
 */
#include "cli/ImportPlan.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numeric>
#include <sstream>

#include <wx/filename.h>
#include <wx/tokenzr.h>

#include "Brask/Codec/Util/SmpName.h"
#include "Brask/FileSystem/FileSystem.h"
#include "Pexa/SampCategory.h"
#include "cli/CliCommon.h"
#include "cli/CodecAccess.h"
#include "cli/NoteName.h"

namespace VektoraCli {

using namespace Brask::Codec;

namespace {

// The size in bytes of each of the three name fields; the warning text in AssembleInstrument also
// states it as 32.
constexpr size_t kNameFieldBytes = 32;

// The longest start of the name whose UTF-8 form fits the name field.
wxString CutToField(const wxString& name)
{
    const std::string bytes = ToUtf8(name);
    if (bytes.size() <= kNameFieldBytes)
        return name;
    // Index 32 is the first byte past the field. Stepping back over continuation bytes (10xxxxxx)
    // lands on the lead byte of a character, so the kept prefix ends on a whole character.
    // Example: a two-byte character at bytes 31 and 32 puts a continuation byte at 32, so cut
    // becomes 31 and 31 bytes are kept.
    size_t cut = kNameFieldBytes;
    while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80)
        --cut; // not inside a character
    return wxString::FromUTF8(bytes.substr(0, cut));
}

// Blanks and tabs separate words, and runs of them give no empty words. The first three words fill
// the parts and any further ones join the third with single spaces, so "Keys Grand Piano Bright"
// gives "Keys", "Grand" and "Piano Bright". A part that gets no word keeps what the caller passed
// in.
void NamesFromOption(const wxString& text, wxString parts[3])
{
    wxStringTokenizer words(text, " \t", wxTOKEN_STRTOK);
    for (int i = 0; i < 3 && words.HasMoreTokens(); ++i)
        parts[i] = words.GetNextToken();
    while (words.HasMoreTokens())
        parts[2] += " " + words.GetNextToken();
}

void NamesFromSource(const wxString& base, wxString parts[3], unsigned& revision)
{
    unsigned first = 0;
    unsigned second = 0;
    // Of the two numbers the split yields, only the second is kept, as the revision; each part is
    // then trimmed at both ends.
    Brask::Codec::Util::SmpName_Split(base, parts[0], parts[1], parts[2], first, second);
    for (int i = 0; i < 3; ++i)
        parts[i].Trim(true).Trim(false);
    revision = second;
}

// The name of a folder or file without its folders and extension.
wxString BaseName(const wxString& path, bool isFolder)
{
    // A folder path is read as a directory so that its last directory is the folder's own name.
    // Making it absolute first lets a relative path such as "." give the name of the folder it
    // resolves to. A root with no directories gives an empty name.
    wxFileName name = isFolder ? wxFileName::DirName(path) : wxFileName(path);
    name.MakeAbsolute();
    if (isFolder) {
        const wxArrayString dirs = name.GetDirs();
        return dirs.IsEmpty() ? wxString() : dirs.Last();
    }
    return name.GetName();
}

int Strength(int hiVel)
{
    // Velocities are clamped to 0..127 and scaled linearly onto 0..32767, then rounded: 127 gives
    // 32767, 64 gives 64 * 32767 / 127 = 16512.5, so 16513, and 0 gives 0.
    return static_cast<int>(std::lround(std::clamp(hiVel, 0, 127) * 32767.0 / 127.0));
}

SDecodedStroke MakeStroke(int id, const SPlannedStroke& plan)
{
    const SWavSample& wav = *plan.wav;
    const int channels = wav.channelCnt;
    // A looped stroke stops at its loop end, while a one-shot keeps every frame. The counts below
    // are in interleaved values, frames times channels.
    const int64_t frames = plan.loop ? plan.loopEndFrame : wav.frameCnt;
    const size_t count = static_cast<size_t>(frames) * static_cast<size_t>(channels);

    SDecodedStroke stroke;
    stroke.attributes.reset(new SStrokeAttributes);
    stroke.attributes->SetID(id);
    stroke.attributes->SetRootKey(plan.rootKey);
    stroke.attributes->SetLevel(plan.levelDb);
    stroke.attributes->EnableLoop(plan.loop);
    CSmpStreamMemory* samples = new CSmpStreamMemory;
    stroke.samples.reset(samples);
    samples->Grow(count);
    int peak = 0;
    std::vector<int> buffer;
    // Values are copied through a buffer of at most 65536 at a time. The peak is the value of
    // largest magnitude, kept with its sign; on a tie the first one found stays.
    for (size_t done = 0; done < count;) {
        const size_t n = std::min<size_t>(count - done, 65536);
        buffer.assign(wav.samples.begin() + static_cast<long>(done), wav.samples.begin() + static_cast<long>(done + n));
        for (const int v : buffer) {
            if (std::abs(v) > std::abs(peak))
                peak = v;
        }
        samples->Write(buffer.data(), static_cast<unsigned>(n));
        done += n;
    }
    SSmpAttributes a;
    a.sampleRate = plan.sampleRate;
    a.channelCnt = channels;
    a.srcBitDepth = 16;
    // Positions in the attributes count values, not frames: a stereo stroke looped over frames
    // 1000..5000 gets loopBegin 2000 and loopEnd 10000.
    a.secondStart = static_cast<int32_t>(plan.secondStartFrame * channels);
    a.loopEnd = static_cast<int32_t>(count);
    // A one-shot's loop is empty: the encoder reads nothing past its end.
    a.loopBegin = plan.loop ? static_cast<int32_t>(plan.loopBeginFrame * channels) : a.loopEnd;
    a.srcPeak = peak;
    samples->SetAttributes(a);
    return stroke;
}

// Orders the strokes into zones; each inner list holds stroke indexes.
std::vector<std::vector<size_t>> Zones(const SImportPlan& plan, std::vector<wxString>& warnings)
{
    // Without key-range zoning every stroke is its own zone in the plan's order, which is how WAV
    // files get one zone each.
    std::vector<size_t> order(plan.strokes.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::vector<std::vector<size_t>> zones;
    if (!plan.zonesByKeyRange) {
        for (const size_t i : order)
            zones.push_back({i});
        return zones;
    }
    const auto& s = plan.strokes;
    // A stable sort on (loKey, hiKey) orders zones by lowest key, then by highest key. Strokes of
    // equal range stay in plan order and end up next to each other, so a single pass opens a new
    // zone whenever the range changes.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return std::make_pair(s[a].loKey, s[a].hiKey) < std::make_pair(s[b].loKey, s[b].hiKey);
    });
    for (const size_t i : order) {
        if (zones.empty() || s[zones.back().front()].loKey != s[i].loKey || s[zones.back().front()].hiKey != s[i].hiKey)
            zones.emplace_back();
        zones.back().push_back(i);
    }
    for (std::vector<size_t>& zone : zones) {
        // Layers are ordered by highest velocity, then by lowest. The checks below only warn: each
        // stroke stays in the zone unchanged, and only its hiVel is later used, as the strength.
        std::stable_sort(zone.begin(), zone.end(), [&](size_t a, size_t b) {
            return std::make_pair(s[a].hiVel, s[a].loVel) < std::make_pair(s[b].hiVel, s[b].loVel);
        });
        int below = -1; // the highest velocity of the layers below
        for (const size_t i : zone) {
            // Example: layers 0..63 and 80..127. The first has below -1 and loVel 0, so it gets no
            // warning, and below becomes 63. The second has from 64 and loVel 80, so it is
            // reported as kept as 64..127; a loVel of 50 would be reported the same way. A first
            // layer starting at 0 or 1 passes silently.
            const int from = below + 1;
            if (s[i].hiVel <= below)
                warnings.push_back(s[i].origin +
                                   wxString::Format(": velocity %d..%d lies within another stroke's "
                                                    "range of the zone (a zone holds only each stroke's "
                                                    "highest velocity)",
                                                    s[i].loVel, s[i].hiVel));
            else if (below < 0 ? s[i].loVel > 1 : s[i].loVel != from)
                warnings.push_back(s[i].origin +
                                   wxString::Format(": velocity %d..%d is kept as %d..%d (a zone holds only each "
                                                    "stroke's highest velocity)",
                                                    s[i].loVel, s[i].hiVel, std::max(from, 0), s[i].hiVel));
            below = std::max(below, s[i].hiVel);
        }
    }
    return zones;
}

} // namespace

// A cue at zero or below means no second start. In a looped stroke the cue must not lie past the
// loop begin, and endFrame is not compared; in a one-shot it must not lie past endFrame. Example:
// a loop begin of 1000 keeps a cue at 1000 and gives 0 for one at 1001.
int64_t SecondStartFromCue(const SWavSample& wav, bool loop, int64_t loopBeginFrame, int64_t endFrame)
{
    if (wav.cueFrame <= 0)
        return 0;
    if (wav.cueFrame > (loop ? loopBeginFrame : endFrame))
        return 0;
    return wav.cueFrame;
}

bool PlanWavFiles(const std::vector<wxString>& files, const wxString& nameSource, const SImportSettings& settings,
                  SImportPlan& plan, std::vector<wxString>& warnings, SImportProblem& problem)
{
    // The plan is reset first. On a failure it still holds the strokes of the files read before
    // the failing one.
    plan = SImportPlan();
    plan.nameSource = nameSource;
    for (const wxString& path : files) {
        auto wav = std::make_shared<SWavSample>();
        // An empty reason means the file was read.
        const wxString reason = ReadWav(path, settings.wav, *wav);
        if (!reason.empty()) {
            problem = {path, reason};
            return false;
        }
        SPlannedStroke stroke;
        stroke.wav = wav;
        stroke.origin = path;
        stroke.rootKey = wav->rootKey;
        // A negative root key means none was found. The sampler chunk wins, then a note in the
        // file name, then --root-key.
        if (stroke.rootKey < 0)
            stroke.rootKey = RootKeyFromFileName(ToUtf8(wxFileName(path).GetFullName()));
        if (stroke.rootKey < 0)
            stroke.rootKey = settings.rootKey;
        if (stroke.rootKey < 0) {
            problem = {path,
                       "no root key: the file has no sampler chunk and its name no note (Piano_C4.wav, "
                       "Piano_60.wav); give --root-key"};
            return false;
        }
        stroke.loop = wav->loop;
        stroke.loopBeginFrame = wav->loopBeginFrame;
        stroke.loopEndFrame = wav->loopEndFrame;
        stroke.secondStartFrame = SecondStartFromCue(*wav, stroke.loop, stroke.loopBeginFrame,
                                                     stroke.loop ? stroke.loopEndFrame : wav->frameCnt);
        stroke.sampleRate = wav->sampleRate;
        // Each WAV covers only its root key, and zonesByKeyRange stays false from the reset, so
        // Zones gives one zone per file in the order given. Velocities keep their 0..127 defaults.
        stroke.loKey = stroke.hiKey = stroke.rootKey;
        NoteSampleChanges(path, *wav, stroke, warnings);
        plan.strokes.push_back(stroke);
    }
    return true;
}

void NoteSampleChanges(const wxString& origin, const SWavSample& wav, const SPlannedStroke& stroke,
                       std::vector<wxString>& warnings)
{
    // These checks only warn; the stroke is built from the values as they are. Example: 48000
    // frames with a loop ending at 40000 reports 8000 dropped frames.
    if (!wav.reducedFrom.empty()) {
        wxString text = origin + ": " + wxString::FromUTF8(wav.reducedFrom) + " reduced to 16 bits with TPDF dither";
        if (wav.clippedCnt > 0)
            text +=
                wxString::Format(" (%lld values beyond full scale clipped)", static_cast<long long>(wav.clippedCnt));
        warnings.push_back(text);
    }
    if (wav.otherLoopsOnly && !stroke.loop)
        warnings.push_back(origin + ": only forward loops are imported; the stroke is a one-shot");
    if (stroke.loop && stroke.loopEndFrame < wav.frameCnt)
        warnings.push_back(origin +
                           wxString::Format(": the %lld frames after the loop end are dropped (a stroke ends "
                                            "with its loop)",
                                            static_cast<long long>(wav.frameCnt - stroke.loopEndFrame)));
}

bool AssembleInstrument(const SImportPlan& plan, const SImportSettings& settings, SDecodedInstrument& out,
                        std::vector<wxString>& warnings, SImportProblem& problem)
{
    // Every refusal happens before out is touched, so a false return leaves out as the caller
    // passed it.
    if (plan.strokes.empty()) {
        problem = {plan.nameSource, "nothing to import: no sound files or regions"};
        return false;
    }
    for (const SPlannedStroke& s : plan.strokes) {
        if (s.sampleRate < 1 || s.sampleRate > kMaxSampleRate) {
            problem = {s.origin,
                       wxString::Format("a sample rate of %d Hz does not fit the stroke's rate field (1 to "
                                        "%d Hz)",
                                        s.sampleRate, kMaxSampleRate)};
            return false;
        }
        if (s.rootKey < 0 || s.rootKey > 127) {
            problem = {s.origin, wxString::Format("root key %d lies outside 0..127", s.rootKey)};
            return false;
        }
    }
    // Zones adds its velocity warnings even when the count checks below then refuse the plan.
    const std::vector<std::vector<size_t>> zones = Zones(plan, warnings);
    if (zones.size() > kMaxZones) {
        problem = {plan.nameSource,
                   wxString::Format("%zu zones: a key map holds at most %u; nothing written", zones.size(), kMaxZones)};
        return false;
    }
    for (const std::vector<size_t>& zone : zones) {
        if (zone.size() > kMaxStrokesPerZone) {
            problem = {plan.nameSource,
                       wxString::Format("%zu strokes in one zone: a zone holds at most %u; nothing "
                                        "written",
                                        zone.size(), kMaxStrokesPerZone)};
            return false;
        }
    }

    out.path = plan.nameSource;
    out.codec = ConversionTargetCodec();
    CAttributes& attr = *out.attributes;
    wxString names[3];
    unsigned revision = 0;
    if (settings.nameGiven)
        NamesFromOption(settings.name, names);
    else
        NamesFromSource(BaseName(plan.nameSource, Brask::FileSystem::Fix_DoesDirExist(plan.nameSource)), names,
                        revision);
    // Each part is cut to 32 UTF-8 bytes, with a warning that shows both the old and the cut form.
    for (wxString& name : names) {
        const wxString cut = CutToField(name);
        if (cut != name)
            warnings.push_back("the name \"" + name + "\" is cut to \"" + cut + "\" (a name field holds 32 bytes)");
        name = cut;
    }
    attr.AddCommon().SetName(names[0], names[1], names[2], false);
    attr.AddCommon().SetRevision(revision);
    // A negative main category means --category was not given, and then no category record is
    // added.
    if (settings.mainCategory >= 0) {
        SCategoryAttributes* category = attr.AddCategory();
        category->mainCategory = settings.mainCategory;
        category->subCategory = settings.subCategory;
    }

    SMapAttributes& map = attr.AddMap();
    int id = 0;
    for (const std::vector<size_t>& zone : zones) {
        // All strokes in a zone share one key range, so the first stroke gives it: keys 36..40
        // make root 36 and note extend 4.
        const SPlannedStroke& first = plan.strokes[zone.front()];
        SMapAttributes::SZoneParams params(static_cast<unsigned>(first.loKey));
        params.SetNoteExtend(first.hiKey - first.loKey);
        map.AddZone(params);
        for (const size_t i : zone) {
            // The pre-increment numbers strokes 1, 2, ... across all zones. The same id goes to
            // the map entry and to the decoded stroke, and out.strokes follows map order.
            SMapAttributes::SStrokeParams stroke(++id);
            stroke.SetStrength(Strength(plan.strokes[i].hiVel));
            map.AddStroke(stroke);
            out.strokes.push_back(MakeStroke(id, plan.strokes[i]));
        }
    }
    return true;
}

namespace {

// Lower case, blanks at the ends dropped and runs of blanks made one.
std::string Normalised(const std::string& text)
{
    // Any whitespace, tabs included, becomes a single space, and no leading space is added while
    // out is still empty: "  Bass\tSynth " becomes "bass synth".
    std::string out;
    for (const char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!out.empty() && out.back() != ' ')
                out += ' ';
        } else {
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

} // namespace

bool FindCategory(const std::string& name, int& mainCategory, uint8_t& subCategory)
{
    using namespace Pexa::VektSmp;
    // An empty or all-blank name matches nothing and returns false at once, leaving the outputs
    // untouched.
    const std::string wanted = Normalised(name);
    if (wanted.empty())
        return false;
    // Six forms are tried for each table entry: long, shorter and short, each with the main
    // category first and not first. The first entry in table order that matches wins, and without
    // a match the outputs stay as they were.
    for (CCatIterator it = CCatIterator::Begin(); it != CCatIterator::End(); ++it) {
        const SCatPair pair = *it;
        for (const bool mainFirst : {true, false}) {
            for (const char* form : {GetCategoryNameLong(pair.m_main, pair.m_sub, mainFirst),
                                     GetCategoryNameShorter(pair.m_main, pair.m_sub, mainFirst),
                                     GetCategoryNameShort(pair.m_main, pair.m_sub, mainFirst)}) {
                if (Normalised(form) == wanted) {
                    mainCategory = pair.m_main;
                    subCategory = pair.m_sub;
                    return true;
                }
            }
        }
    }
    return false;
}

std::string CategoryListText()
{
    using namespace Pexa::VektSmp;
    std::ostringstream text;
    for (CCatIterator it = CCatIterator::Begin(); it != CCatIterator::End(); ++it) {
        const SCatPair pair = *it;
        // The stored capitals, with the stray blanks of the table tidied.
        std::string name;
        // Leading and doubled plain spaces are skipped here, and trailing ones are dropped below;
        // tabs are kept as they are.
        for (const char* c = GetCategoryNameLong(pair.m_main, pair.m_sub, true); *c; ++c) {
            if (*c == ' ' && (name.empty() || name.back() == ' '))
                continue;
            name += *c;
        }
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        // Each line is the long form with the main category first, indented by two spaces.
        text << "  " << name << "\n";
    }
    return text.str();
}

} // namespace VektoraCli
