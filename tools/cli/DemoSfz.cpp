/*
 * Writes the demo organ a second time, as loop-free WAV files plus an SFZ text that maps them onto
 * key ranges and carries their loops, so that the import command has input. WriteDemoSfz first
 * creates sfz and sfz/samples below the given folder. It then rebuilds the demo set, picks the
 * organ by its file name, writes one WAV per stroke and adds one region line per stroke to the
 * text. The SFZ file is written last. Each path is appended to the caller's list as soon as its
 * file is written, and the first failure returns at once as "PATH: reason".
 */
#include "cli/DemoSfz.h"

#include <cstdio>
#include <string>

#include <wx/filename.h>

#include "Brask/FileSystem/FileSystem.h"
#include "cli/CliCommon.h"
#include "cli/DemoInstruments.h"
#include "cli/InfoDocument.h"
#include "cli/WavWriter.h"

namespace VektoraCli {

namespace {

// Must match the organ's file name in MakeDemoInstruments; with no match the loop adds no region
// and only the header text is written.
const char* const kOrganFile = "Demo_Organ_Drawbar.vsmp";

// Empty when the folder already exists or was created; otherwise a message in the same "PATH:
// reason" form WriteDemoSfz returns.
wxString MakeFolder(const wxString& path)
{
    if (Brask::FileSystem::Fix_DoesDirExist(path) || Brask::FileSystem::Fix_CreateDir(path))
        return wxString();
    return path + ": Unable to create folder '" + path + "'";
}

// Lower-case note name for the SFZ file ("c3").
std::string Note(int key)
{
    // Each char is cast to unsigned char before tolower, since a negative char value is not a
    // valid argument.
    std::string name = KeyName(key);
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

} // namespace

wxString WriteDemoSfz(const wxString& dir, std::vector<wxString>& written)
{
    const wxString folder = wxFileName(dir, "sfz").GetFullPath();
    const wxString samples = wxFileName(folder, "samples").GetFullPath();
    // samples is created only after its parent exists.
    wxString error = MakeFolder(folder);
    if (error.empty())
        error = MakeFolder(samples);
    if (!error.empty())
        return error;

    std::string sfz = "// The demo organ as an SFZ instrument, to try 'vektora-cli import':\n"
                      "//   vektora-cli import Demo_Organ_Sfz.sfz -o Demo_Organ_Sfz.vsmp3\n"
                      "// Each sample plays a key range around its own pitch and loops\n"
                      "// after its attack (the WAV files themselves carry no loop).\n"
                      "\n"
                      "<control> default_path=samples/\n"
                      "\n"
                      "<global> loop_mode=loop_continuous\n"
                      "\n"
                      "<group> volume=-1.5\n";
    // The whole set is synthesised again only to reach the organ's strokes.
    for (const SSynthInstrument& in : MakeDemoInstruments()) {
        if (in.fileName != kOrganFile)
            continue;
        const size_t count = in.strokes.size();
        for (size_t i = 0; i < count; ++i) {
            const SSynthStroke& stroke = in.strokes[i];
            const int root = stroke.attributes.GetRootKey();
            const std::string name = "organ_" + Note(root) + ".wav";
            const wxString path = wxFileName(samples, name).GetFullPath();
            // The loop goes into the SFZ file, not into the WAV.
            Brask::Codec::SStrokeAttributes plain = stroke.attributes;
            // A copy with its loop switched off, so the WAV carries no loop; the stroke's own
            // attributes keep theirs for the region line.
            plain.EnableLoop(false);
            const wxString failure = WriteStrokeWav(path, plain, *stroke.samples);
            if (!failure.empty())
                return path + ": " + failure;
            written.push_back(path);
            // Ranges meet halfway between the roots; the outer ones reach an octave out.
            const int lo = i == 0 ? root - 12 : root - 6;
            const int hi = i + 1 == count ? root + 12 : root + 5;
            // The stream's loop bounds count interleaved samples; SFZ wants frames and an
            // inclusive end. For a mono organ stroke (4410 attack frames, 8820 loop frames) that
            // gives loop_start=4410 and loop_end=13229.
            const int channels = stroke.samples->GetChannelCnt();
            sfz += "<region> sample=" + name + " lokey=" + Note(lo) + " hikey=" + Note(hi) +
                " pitch_keycenter=" + Note(root) +
                " loop_start=" + std::to_string(stroke.samples->GetLoopBegin() / channels) +
                " loop_end=" + std::to_string(stroke.samples->GetLoopEnd() / channels - 1) + "\n";
        }
    }
    const wxString path = wxFileName(folder, "Demo_Organ_Sfz.sfz").GetFullPath();
    // Written last, so its path is the final entry in written.
    const wxString failure = WriteFileSafely(path, sfz);
    if (!failure.empty())
        return path + ": " + failure;
    written.push_back(path);
    return wxString();
}

} // namespace VektoraCli
