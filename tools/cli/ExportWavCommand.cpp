// vektora-cli export-wav: every stroke of a sample file as a WAV file.
#include <cstdio>

#include <wx/filename.h>

#include "Brask/FileSystem/FileSystem.h"
#include "cli/CliCommon.h"
#include "cli/Commands.h"
#include "cli/CodecAccess.h"
#include "cli/WavWriter.h"

namespace VektoraCli {

namespace {

const char* const kHelp = "Usage: vektora-cli export-wav [--quiet] FILE [OUTDIR]\n"
                          "\n"
                          "Decodes every stroke of the sample file FILE and writes each as a WAV file\n"
                          "into OUTDIR (default: the current folder; created when missing), named\n"
                          "NAME_NN_idID_keyKEY.wav after the file, the stroke's position, id and root\n"
                          "key. The sample values are written unchanged (16-bit PCM when they fit, else\n"
                          "24 or 32 bits); the sampler chunk carries the root key and the loop of a\n"
                          "looped stroke, a cue point marks the second start. Existing files of the\n"
                          "same names are replaced whole (written beside them and renamed into place);\n"
                          "a name that is a symbolic link is refused.\n"
                          "\n"
                          "Options:\n"
                          "  --quiet     do not list the files written\n"
                          "  -h, --help  show this help\n"
                          "\n"
                          "Exit status: 0 every stroke written, 1 the file could not be read or a WAV\n"
                          "could not be written, 2 a wrong command line.\n";

} // namespace

// The instrument is read in full before the output folder is made, so an unreadable FILE leaves no
// folder behind. Strokes are then written one by one; a failed WAV is reported and the rest still
// follow, ending with exit 1.
int RunExportWav(const std::vector<std::string>& argv)
{
    SArgs args;
    std::string error;
    if (!ParseArgs(argv, {"quiet"}, args, error)) {
        PrintUsageError("export-wav", error);
        return kExitUsage;
    }
    if (args.Has("help")) {
        std::fputs(kHelp, stdout);
        return kExitOk;
    }
    // One or two operands: FILE, then optionally OUTDIR.
    if (args.operands.empty() || args.operands.size() > 2) {
        PrintUsageError("export-wav", args.operands.empty() ? "a FILE is missing" : "too many arguments");
        return kExitUsage;
    }
    const wxString& path = args.operands[0];
    // Without OUTDIR the files go to the current folder.
    const wxString outDir = args.operands.size() > 1 ? args.operands[1] : wxString(".");

    SDecodedInstrument instrument;
    wxString reason;
    if (!ReadInstrument(path, instrument, reason)) {
        PrintError(path, reason);
        return kExitFailed;
    }
    if (!Brask::FileSystem::Fix_DoesDirExist(outDir) && !Brask::FileSystem::Fix_CreateDir(outDir)) {
        PrintError(outDir, "Unable to create folder '" + outDir + "'");
        return kExitFailed;
    }
    // FILE's name without folder or extension; it is the NAME part of every WAV name.
    const wxString base = wxFileName(path).GetName();
    const unsigned count = static_cast<unsigned>(instrument.strokes.size());
    int result = kExitOk;
    for (unsigned i = 0; i < count; ++i) {
        const SDecodedStroke& stroke = instrument.strokes[i];
        // The index and the total count go in with the attributes; the help text names position,
        // id and root key as the parts of the name.
        wxFileName name(outDir, WavFileName(base, i, count, *stroke.attributes));
        const wxString wav = name.GetFullPath();
        const wxString failure = WriteStrokeWav(wav, *stroke.attributes, *stroke.samples);
        // A failed stroke sets exit 1 but does not stop the strokes after it.
        if (!failure.empty()) {
            PrintError(wav, failure);
            result = kExitFailed;
            continue;
        }
        // Flushed per line, so each path shows as soon as its WAV exists.
        if (!args.Has("quiet")) {
            std::printf("%s\n", ToUtf8(wav).c_str());
            std::fflush(stdout);
        }
    }
    return result;
}

} // namespace VektoraCli
