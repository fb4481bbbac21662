// What `import` makes of its sources before anything is encoded: a plan of
// strokes (each a sound file's samples with a root key, a loop, a level, a
// rate and a key and velocity range), and the instrument built from it in
// the attribute model, ready for the writer.
//
// How sources map onto the model:
// - Each sound file (or SFZ region) is one stroke, with ids 1, 2, ... in map
//   order. A stroke holds its samples up to its loop end (the stroke ends
//   with its loop; frames after it are dropped, with a warning). Samples are
//   16-bit values; the encoder stores them at the 14 bits the format plays,
//   scaling a louder stroke down by a power of two.
// - A zone is a key range: root key = its lowest key, note extend = the
//   number of keys above it. WAV files give one zone each, on their root key,
//   in the order given. SFZ regions with the same key range share a zone,
//   zones ordered by key; within a zone the strokes are ordered by velocity
//   and a stroke's strength is its highest velocity (127 = 32767). A zone
//   keeps no lower velocity bounds: a range that does not start right above
//   the one below it is widened down, with a warning.
// - Names: --name "Group Main Sub" (blank-separated; more words go to the
//   third part), else the name of the plan's name source (the SFZ file, the
//   WAV folder, the one WAV file or the result) split like a sample file
//   name (parts between underscores, a revision after the last part). Each
//   part is cut to the 32 bytes its field holds.
// - Category: --category NAME from the category table, else none.
// - An imported instrument is not marked as converted, so the encoder
//   normalises it as a whole like any instrument made for the format.
//
// Refused rather than cut: more than 255 zones, more than 65535 strokes in a
// zone, a rate (after tune) outside the stroke's 16-bit field.
//
// Threads: one import at a time per plan; the sound files are read on the
// calling thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <wx/string.h>

#include "cli/DecodedInstrument.h"
#include "cli/WavImport.h"

namespace VektoraCli {

constexpr unsigned kMaxZones = 255;            // the map's one-byte zone count
constexpr unsigned kMaxStrokesPerZone = 65535; // its 16-bit stroke count
constexpr int kMaxSampleRate = 65535;          // the stroke's 16-bit rate field

struct SImportSettings {
    SWavOptions wav;
    int rootKey = -1; // --root-key: for sound files that name none
    bool nameGiven = false;
    wxString name;         // --name
    int mainCategory = -1; // --category: -1 for none
    uint8_t subCategory = 0;
};

struct SPlannedStroke {
    std::shared_ptr<const SWavSample> wav;
    wxString origin; // for messages: the sound file, or "Piano.sfz:12"
    int rootKey = 60;
    bool loop = false;
    int64_t loopBeginFrame = 0;
    int64_t loopEndFrame = 0; // exclusive; the stroke's end when looped
    int64_t secondStartFrame = 0;
    double levelDb = 0.0;
    int sampleRate = 0;
    int loKey = 0, hiKey = 127;
    int loVel = 0, hiVel = 127;
};

struct SImportPlan {
    std::vector<SPlannedStroke> strokes;
    bool zonesByKeyRange = false; // SFZ: regions of one key range share a zone
    wxString nameSource;          // the SFZ file, WAV folder, one WAV file or result named after
};

// A failure: one line, "WHAT: REASON".
struct SImportProblem {
    wxString what;
    wxString reason;
};

// WAV files, in the order given. The root key comes from the sampler chunk,
// else from the file name, else from the settings; the loop from the
// chunk's first forward loop; the second start from the file's single cue
// point when it lies inside the stroke (before its loop).
bool PlanWavFiles(const std::vector<wxString>& files, const wxString& nameSource, const SImportSettings& settings,
                  SImportPlan& plan, std::vector<wxString>& warnings, SImportProblem& problem);

// An SFZ file (SfzImport.cpp).
bool PlanSfz(const wxString& sfzPath, const SImportSettings& settings, SImportPlan& plan,
             std::vector<wxString>& warnings, SImportProblem& problem);

// The instrument in the attribute model, with every stroke's samples.
bool AssembleInstrument(const SImportPlan& plan, const SImportSettings& settings, SDecodedInstrument& out,
                        std::vector<wxString>& warnings, SImportProblem& problem);

// Warnings about what a sound file loses on its way into a stroke: data
// reduced to 16 bits, loops other than forward ones, frames after the loop end.
void NoteSampleChanges(const wxString& origin, const SWavSample& wav, const SPlannedStroke& stroke,
                       std::vector<wxString>& warnings);

// A stroke's second start from a sound file's cue point: the cue's frame when
// it lies after the start and no later than the loop begin (the end of a
// one-shot), else 0.
int64_t SecondStartFromCue(const SWavSample& wav, bool loop, int64_t loopBeginFrame, int64_t endFrame);

// --category: the category whose name (long, shorter or short form, main
// category first or not, in any case, blanks not counted twice) is `name`.
bool FindCategory(const std::string& name, int& mainCategory, uint8_t& subCategory);
// The table for --list-categories: one line per category, in display order.
std::string CategoryListText();

} // namespace VektoraCli
