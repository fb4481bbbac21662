// The SFZ side of the import plan: regions (SfzParser.h) to planned strokes.
//
// Opcodes as read: sample (beside the SFZ file, after <control>
// default_path; '\' taken as '/'), lokey, hikey, key (sets both and the pitch
// centre), pitch_keycenter (a key, or "sample" for the sound file's own root
// key), lovel, hivel, loop_mode (no_loop and one_shot give a one-shot,
// loop_continuous and loop_sustain a loop), loop_start and loop_end (frames;
// the end is the loop's last frame, as the format has it), volume (dB, the
// stroke's level), tune (cents: the stroke's rate is scaled, the stroke
// section holding no detune of its own) and transpose (semitones: the root
// key moves the other way). Without loop_mode a region loops when it gives
// loop_start or loop_end or when its sound file has a loop.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include <wx/filename.h>

#include "Brask/FileSystem/FileSystem.h"
#include "cli/CliCommon.h"
#include "cli/ImportPlan.h"
#include "cli/NoteName.h"
#include "cli/SfzParser.h"

namespace VektoraCli {

namespace {

// An SFZ file is text: anything larger is not one.
constexpr long kMaxSfzBytes = 16L * 1024 * 1024;

// Reads the whole file into text. It returns false when the file cannot be opened, when a read
// error occurs, or once the text grows past kMaxSfzBytes. Reading stops at the first chunk that
// crosses the limit.
bool ReadTextFile(const wxString& path, std::string& text)
{
    FILE* file = Brask::FileSystem::Fix_OpenFile(path, "rb");
    if (!file)
        return false;
    text.clear();
    char buffer[65536];
    size_t n;
    bool ok = true;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, n);
        if (static_cast<long>(text.size()) > kMaxSfzBytes) {
            ok = false;
            break;
        }
    }
    ok = ok && !std::ferror(file);
    std::fclose(file);
    return ok;
}

wxString PathText(const std::string& bytes)
{
    // An empty result for non-empty bytes means they are not valid UTF-8, so the bytes are decoded
    // again in the local encoding.
    wxString text = wxString::FromUTF8(bytes);
    if (text.empty() && !bytes.empty())
        text = wxString(bytes.c_str(), wxConvLocal);
    return text;
}

// A path written in the SFZ file, taken beside `folder` unless absolute.
wxString ResolvePath(const wxString& folder, std::string written)
{
    // Backslashes become slashes so that paths written with '\' resolve on this platform.
    for (char& c : written) {
        if (c == '\\')
            c = '/';
    }
    wxFileName name(PathText(written));
    if (!name.IsAbsolute())
        name.MakeAbsolute(folder);
    // Resolving ".." and "." gives one spelling for each file. This makes the sample cache in
    // PlanSfz treat "a/../b.wav" and "b.wav" as the same path.
    name.Normalize(wxPATH_NORM_DOTS);
    return name.GetFullPath();
}

std::string Where(const SSfzValue& v)
{
    return v.file + ":" + std::to_string(v.line);
}

// Reads typed opcodes from one region. An absent opcode leaves the caller's variable as it was and
// returns true, so the initial values in PlanSfz act as defaults. A bad value fills the shared
// problem and returns false.
class CRegionReader {
public:
    CRegionReader(const SSfzRegion& region, SImportProblem& problem) : m_region(region), m_problem(problem) {}

    // False (with the problem set) when the opcode is there but not a number in range.
    bool Int(const char* opcode, long long low, long long high, long long& value)
    {
        const SSfzValue* v = m_region.Find(opcode);
        if (!v)
            return true;
        // errno is cleared so that an out-of-range value reported by strtoll can be told apart.
        // The whole text must be used up, so "12a" and "" are both refused.
        errno = 0;
        char* end = nullptr;
        const long long parsed = std::strtoll(v->text.c_str(), &end, 10);
        if (errno != 0 || end == v->text.c_str() || *end != '\0' || parsed < low || parsed > high)
            return Fail(*v,
                        wxString::Format("opcode '%s': '%s' is not a whole number from %lld to %lld", opcode,
                                         wxString::FromUTF8(v->text), low, high));
        value = parsed;
        return true;
    }

    bool Number(const char* opcode, double& value)
    {
        const SSfzValue* v = m_region.Find(opcode);
        if (!v)
            return true;
        char* end = nullptr;
        const double parsed = std::strtod(v->text.c_str(), &end);
        // Infinite and NaN values are refused, as are values whose magnitude exceeds 1e6.
        if (end == v->text.c_str() || *end != '\0' || !std::isfinite(parsed) || std::fabs(parsed) > 1e6)
            return Fail(*v, wxString::Format("opcode '%s': '%s' is not a number", opcode, wxString::FromUTF8(v->text)));
        value = parsed;
        return true;
    }

    bool Key(const char* opcode, int& key)
    {
        const SSfzValue* v = m_region.Find(opcode);
        if (!v)
            return true;
        if (!ParseKey(v->text, key))
            return Fail(*v,
                        wxString::Format("opcode '%s': '%s' is not a key (0 to 127, or a note name such as C4, "
                                         "F#3 or Eb2)",
                                         opcode, wxString::FromUTF8(v->text)));
        return true;
    }

    bool Fail(const SSfzValue& v, const wxString& reason)
    {
        m_problem = {wxString::FromUTF8(Where(v)), reason};
        return false;
    }

private:
    const SSfzRegion& m_region;
    SImportProblem& m_problem;
};

enum ELoopMode {
    kLoopUnset,
    kLoopNone,
    kLoopOn
};

// Returns kLoopUnset when loop_mode is absent, so PlanSfz can fall back on loop_start, loop_end or
// the sound file's own loop.
bool LoopMode(const SSfzRegion& region, ELoopMode& mode, SImportProblem& problem)
{
    mode = kLoopUnset;
    const SSfzValue* v = region.Find("loop_mode");
    if (!v)
        return true;
    if (v->text == "no_loop" || v->text == "one_shot")
        mode = kLoopNone;
    else if (v->text == "loop_continuous" || v->text == "loop_sustain")
        mode = kLoopOn;
    else {
        problem = {wxString::FromUTF8(Where(*v)),
                   "opcode 'loop_mode': '" + wxString::FromUTF8(v->text) +
                       "' is none of no_loop, one_shot, loop_continuous, loop_sustain"};
        return false;
    }
    return true;
}

} // namespace

bool PlanSfz(const wxString& sfzPath, const SImportSettings& settings, SImportPlan& plan,
             std::vector<wxString>& warnings, SImportProblem& problem)
{
    // The plan is reset first. After a failure it keeps the strokes of the regions already
    // planned, and problem says where planning stopped.
    plan = SImportPlan();
    plan.nameSource = sfzPath;
    plan.zonesByKeyRange = true;
    std::string text;
    if (!ReadTextFile(sfzPath, text)) {
        problem = {sfzPath, "cannot be read as an SFZ file"};
        return false;
    }
    wxFileName sfzName(sfzPath);
    // Made absolute so that samples and includes resolve against the SFZ file's folder, whatever
    // the working folder is.
    sfzName.MakeAbsolute();
    const wxString folder = sfzName.GetPath();
    SSfzDocument doc;
    std::string error;
    const SfzIncludeReader read = [&](const std::string& path, std::string& out) {
        // Every include resolves against the top SFZ file's folder, not against the folder of the
        // file that includes it.
        return ReadTextFile(ResolvePath(folder, path), out);
    };
    if (!ParseSfz(text, ToUtf8(sfzPath), read, doc, error)) {
        // The parser's message already starts with file:line, so no separate place is given.
        problem = {wxString(), wxString::FromUTF8(error)};
        return false;
    }
    for (const std::string& w : doc.warnings)
        warnings.push_back(wxString::FromUTF8(w));
    if (!doc.unknownOpcodes.empty()) {
        std::string list;
        for (const std::string& name : doc.unknownOpcodes)
            list += (list.empty() ? "" : ", ") + name;
        warnings.push_back(sfzPath + ": opcodes not imported: " + wxString::FromUTF8(list));
    }

    // Keyed by resolved path, so each sound file is read once however many regions use it, and all
    // strokes of that file share one sample.
    std::map<wxString, std::shared_ptr<SWavSample>> samples;
    for (const SSfzRegion& region : doc.regions) {
        const wxString where = wxString::FromUTF8(region.file + ":" + std::to_string(region.line));
        const SSfzValue* sample = region.Find("sample");
        if (!sample) {
            problem = {where, "the region names no sample"};
            return false;
        }
        std::string written = region.defaultPath;
        // default_path is joined with a slash unless it already ends in one: default_path=samples
        // with sample=a.wav gives samples/a.wav.
        if (!written.empty() && written.back() != '/' && written.back() != '\\')
            written += '/';
        const wxString path = ResolvePath(folder, written + sample->text);
        // operator[] inserts an empty pointer for a new path, and the code below fills it. Any
        // failure while reading returns at once.
        std::shared_ptr<SWavSample>& wav = samples[path];
        if (!wav) {
            if (!Brask::FileSystem::Fix_DoesFileExist(path)) {
                problem = {
                    path,
                    wxString::Format("sample not found (%s line %d)", wxString::FromUTF8(sample->file), sample->line)};
                return false;
            }
            wav = std::make_shared<SWavSample>();
            const wxString reason = ReadWav(path, settings.wav, *wav);
            if (!reason.empty()) {
                problem = {path, reason};
                return false;
            }
        }

        CRegionReader r(region, problem);
        int key = -1;
        // Defaults: the full key and velocity ranges, a pitch centre of 60, and -1 to mark loop
        // bounds that were not given.
        int loKey = 0, hiKey = 127, center = 60;
        long long loVel = 0, hiVel = 127, loopStart = -1, loopEnd = -1, transpose = 0;
        double volume = 0.0, tune = 0.0;
        if (!r.Key("key", key))
            return false;
        // key sets all three values first. lokey, hikey and pitch_keycenter are read after it and
        // override it, so key=60 with hikey=64 gives keys 60..64.
        if (key >= 0)
            loKey = hiKey = center = key;
        if (!r.Key("lokey", loKey) || !r.Key("hikey", hiKey))
            return false;
        const SSfzValue* centerValue = region.Find("pitch_keycenter");
        if (centerValue && centerValue->text == "sample") {
            // The root comes from the sample's own root key, then from a note in the file name,
            // then from the --root-key setting. If none of these gives one, the import fails.
            center = wav->rootKey >= 0 ? wav->rootKey : RootKeyFromFileName(ToUtf8(wxFileName(path).GetFullName()));
            if (center < 0)
                center = settings.rootKey;
            if (center < 0)
                return r.Fail(*centerValue,
                              "pitch_keycenter=sample, but " + path +
                                  " has no sampler chunk and its name no note; give --root-key");
        } else if (!r.Key("pitch_keycenter", center)) {
            return false;
        }
        ELoopMode mode;
        if (!r.Int("lovel", 0, 127, loVel) || !r.Int("hivel", 0, 127, hiVel) ||
            !r.Int("loop_start", 0, kMaxImportSamples, loopStart) ||
            !r.Int("loop_end", 0, kMaxImportSamples, loopEnd) || !r.Int("transpose", -127, 127, transpose) ||
            !r.Number("volume", volume) || !r.Number("tune", tune) || !LoopMode(region, mode, problem))
            return false;
        // A region with an empty key or velocity range is only warned about and skipped; it does
        // not stop the import.
        if (loKey > hiKey || loVel > hiVel) {
            warnings.push_back(where +
                               wxString::Format(": the region never plays (keys %d..%d, velocity %lld..%lld) "
                                                "and is left out",
                                                loKey, hiKey, loVel, hiVel));
            continue;
        }

        SPlannedStroke stroke;
        stroke.wav = wav;
        stroke.origin = where;
        // Transpose moves the root the other way: a centre of 60 with transpose=2 gives root 58,
        // so key 60 sounds two semitones higher.
        stroke.rootKey = center - static_cast<int>(transpose);
        if (stroke.rootKey < 0 || stroke.rootKey > 127) {
            problem = {where,
                       wxString::Format("pitch centre %d with transpose %lld gives root key %d, outside 0..127", center,
                                        transpose, stroke.rootKey)};
            return false;
        }
        // An explicit loop_mode decides. Without it, the region loops if the sound file has a loop
        // or the region gives loop_start or loop_end.
        stroke.loop = mode == kLoopOn || (mode == kLoopUnset && (wav->loop || loopStart >= 0 || loopEnd >= 0));
        if (stroke.loop) {
            stroke.loopBeginFrame = loopStart >= 0 ? loopStart : wav->loop ? wav->loopBeginFrame : 0;
            // loop_end is inclusive, so one is added: loop_end=999 gives an end frame of 1000. The
            // message below subtracts one again to quote the bound in SFZ terms.
            stroke.loopEndFrame = loopEnd >= 0 ? loopEnd + 1 : wav->loop ? wav->loopEndFrame : wav->frameCnt;
            if (stroke.loopBeginFrame >= stroke.loopEndFrame || stroke.loopEndFrame > wav->frameCnt) {
                problem = {path,
                           wxString::Format("the loop %lld..%lld of %s lies outside the sample's %lld frames",
                                            static_cast<long long>(stroke.loopBeginFrame),
                                            static_cast<long long>(stroke.loopEndFrame - 1), where,
                                            static_cast<long long>(wav->frameCnt))};
                return false;
            }
        }
        stroke.secondStartFrame = SecondStartFromCue(*wav, stroke.loop, stroke.loopBeginFrame,
                                                     stroke.loop ? stroke.loopEndFrame : wav->frameCnt);
        stroke.levelDb = volume;
        // Rounded rather than cut: the nearest rate is the truest pitch.
        stroke.sampleRate = static_cast<int>(
            std::min(std::lround(wav->sampleRate * std::pow(2.0, tune / 1200.0)), static_cast<long>(0x7FFFFFFF)));
        stroke.loKey = loKey;
        stroke.hiKey = hiKey;
        stroke.loVel = static_cast<int>(loVel);
        stroke.hiVel = static_cast<int>(hiVel);
        NoteSampleChanges(path, *wav, stroke, warnings);
        plan.strokes.push_back(stroke);
    }
    return true;
}

} // namespace VektoraCli
