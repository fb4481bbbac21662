// vektora-cli demo: a small set of format 1 and 2 instruments to try the
// converter with.
#include <cstdio>

#include <wx/filename.h>

#include "Brask/FileSystem/FileSystem.h"
#include "cli/CliCommon.h"
#include "cli/Commands.h"
#include "cli/DemoInstruments.h"
#include "cli/DemoSfz.h"
#include "cli/CodecAccess.h"

namespace VektoraCli {

namespace {

// Printed whole for -h and --help. Its exit-status promise holds because a failed instrument only
// marks the result, and the remaining files are still attempted.
const char* const kHelp = "Usage: vektora-cli demo [--quiet] DIR\n"
                          "\n"
                          "Writes a few small demo instruments of formats 1 and 2 (.vsmp) into DIR\n"
                          "(created when missing): a soft piano and a string ensemble (format 1, their\n"
                          "names and revision carried in the file name) and a drawbar organ and a drum\n"
                          "kit (format 2), with synthesised strokes: mono and stereo, looped and\n"
                          "one-shot. They are made with the program's own writers, so that the\n"
                          "converter can be tried without owning sample files:\n"
                          "\n"
                          "  vektora-cli demo /tmp/demo && vektora-cli convert /tmp/demo\n"
                          "\n"
                          "DIR/sfz holds the organ once more as an SFZ instrument with its WAV files,\n"
                          "to try 'import':\n"
                          "\n"
                          "  vektora-cli import /tmp/demo/sfz/Demo_Organ_Sfz.sfz -o /tmp/Organ.vsmp3\n"
                          "\n"
                          "Existing files of the same names are replaced whole (written beside them\n"
                          "and renamed into place); a name that is a symbolic link is refused.\n"
                          "\n"
                          "Options:\n"
                          "  --quiet     do not list the files written\n"
                          "  -h, --help  show this help\n"
                          "\n"
                          "Exit status: 0 all files written, 1 a file could not be written, 2 a wrong\n"
                          "command line.\n";

} // namespace

// Usage errors return at once with kExitUsage. Write failures only set result to kExitFailed, so
// every other instrument and the SFZ set are still written, and the status stays 1 if anything
// failed.
int RunDemo(const std::vector<std::string>& argv)
{
    SArgs args;
    std::string error;
    // A parse failure returns exit 2 before --help is looked at, so a bad switch is reported even
    // when -h is also given.
    if (!ParseArgs(argv, {"quiet"}, args, error)) {
        PrintUsageError("demo", error);
        return kExitUsage;
    }
    if (args.Has("help")) {
        std::fputs(kHelp, stdout);
        return kExitOk;
    }
    // Exactly one operand is accepted; none and two or more differ only in the message.
    if (args.operands.size() != 1) {
        PrintUsageError("demo", args.operands.empty() ? "the folder DIR is missing" : "too many arguments");
        return kExitUsage;
    }
    const wxString& dir = args.operands[0];
    // An existing folder is used as it is. A missing one is created, and if that fails nothing is
    // synthesised or written.
    if (!Brask::FileSystem::Fix_DoesDirExist(dir) && !Brask::FileSystem::Fix_CreateDir(dir)) {
        PrintError(dir, "Unable to create folder '" + dir + "'");
        return kExitFailed;
    }
    int result = kExitOk;
    // The whole set is synthesised in memory; the returned temporary lives until this loop ends.
    for (const SSynthInstrument& in : MakeDemoInstruments()) {
        const wxString path = wxFileName(dir, in.fileName).GetFullPath();
        std::vector<StrokeRef> strokes;
        // Each StrokeRef holds pointers into `in`, so strokes must not be used after this
        // iteration's instrument goes.
        for (const SSynthStroke& s : in.strokes)
            strokes.emplace_back(&s.attributes, s.samples.get());
        // The symbolic-link check runs first, so a link at the name is refused before anything is
        // written; an empty string means no objection.
        wxString failure = RefuseLinkTarget(path);
        if (failure.empty())
            failure = WriteInstrumentFile(path, in.codec, *in.attributes, strokes);
        // A failed instrument is reported and counted, and the loop goes on with the next one.
        if (!failure.empty()) {
            PrintError(path, failure);
            result = kExitFailed;
            continue;
        }
        if (!args.Has("quiet")) {
            // Flushed per line, so each path appears as soon as its file is written, in the set's
            // order.
            std::printf("%s\n", ToUtf8(path).c_str());
            std::fflush(stdout);
        }
    }
    std::vector<wxString> sfz;
    // The SFZ set is attempted even after an instrument failed. On its own failure, sfz still
    // holds the paths written before it.
    const wxString failure = WriteDemoSfz(dir, sfz);
    if (!failure.empty()) {
        // The subject is empty because the message from WriteDemoSfz already begins with the path.
        PrintError("", failure);
        result = kExitFailed;
    }
    if (!args.Has("quiet")) {
        for (const wxString& path : sfz)
            std::printf("%s\n", ToUtf8(path).c_str());
        std::fflush(stdout);
    }
    return result;
}

} // namespace VektoraCli
