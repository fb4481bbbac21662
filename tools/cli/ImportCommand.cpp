// vektora-cli import: a format 3 instrument of one's own, from WAV files or an
// SFZ file (ImportPlan.h tells how they map onto the format), written and
// verified like a conversion's result.
#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include <sys/stat.h>

#include <wx/dir.h>
#include <wx/filename.h>

#include "Brask/FileSystem/FileCollection.h"
#include "Brask/FileSystem/FileSystem.h"
#include "cli/CliCommon.h"
#include "cli/CodecAccess.h"
#include "cli/Commands.h"
#include "cli/ImportPlan.h"
#include "cli/NoteName.h"

namespace VektoraCli {

namespace {

// Printed for -h and --help. The exit statuses it lists match the returns of RunImport below.
const char* const kHelp = "Usage: vektora-cli import [OPTIONS] SOURCE... -o OUT.vsmp3\n"
                          "\n"
                          "Builds one format 3 instrument (.vsmp3, Sharc metric) from sound files of\n"
                          "your own. SOURCE is WAV files, folders of WAV files (their .wav files in name\n"
                          "order), or one SFZ file.\n"
                          "\n"
                          "WAV files: 8- or 16-bit PCM, mono or stereo, rates up to 65535 Hz. Each file is\n"
                          "one stroke and one zone on its root key, which comes from the sampler chunk's\n"
                          "unity note, else from a note or MIDI number in the file name (Piano_C4.wav,\n"
                          "Piano_60.wav, Piano-F#3.wav), else from --root-key. The loop is the sampler\n"
                          "chunk's first forward loop (the stroke ends with it); without one the stroke\n"
                          "is a one-shot. A single cue point before the loop becomes the second start.\n"
                          "\n"
                          "SFZ files: headers <control> (default_path), <global>, <master>, <group> and\n"
                          "<region>; opcodes sample, lokey, hikey, key, pitch_keycenter, lovel, hivel,\n"
                          "loop_mode, loop_start, loop_end, volume, tune and transpose; note names such\n"
                          "as c4, f#3 or eb2; comments and #include. Other opcodes are listed once and\n"
                          "ignored. Regions of one key range form a zone (root key = lowest key, note\n"
                          "extend = the keys above it); their strengths are their highest velocities.\n"
                          "What the format cannot hold is named in a warning.\n"
                          "\n"
                          "The samples are stored at the 14 bits the format plays: a louder stroke is\n"
                          "scaled down by a power of two. The result is written like a conversion's:\n"
                          "into a new file beside OUT, decoded again and compared with what was read,\n"
                          "and only then renamed to OUT (an existing OUT is replaced; a symbolic link or\n"
                          "a folder is refused). On any error nothing is written.\n"
                          "\n"
                          "Options:\n"
                          "  -o, --output OUT.vsmp3  the instrument to write\n"
                          "  --name \"GROUP MAIN SUB\"  the instrument's three names (default: the name of\n"
                          "                          the SFZ file, the WAV folder, the one WAV file or\n"
                          "                          else OUT, split at underscores)\n"
                          "  --category NAME         the category, as --list-categories shows it\n"
                          "  --list-categories       list the categories and stop\n"
                          "  --root-key KEY          root key for WAV files that name none (60 or C4)\n"
                          "  --reduce                take 24-bit, 32-bit and floating-point data, rounded to\n"
                          "                          16 bits with TPDF dither\n"
                          "  --no-verify             do not decode and compare the result\n"
                          "  --quiet                 print nothing but warnings and errors\n"
                          "  -h, --help              show this help\n"
                          "\n"
                          "Exit status: 0 written, 1 a source could not be read or the instrument not\n"
                          "written, 2 a wrong command line, 130 interrupted (nothing is left behind).\n";

// Options with a value, taken out before the switches are parsed.
bool TakeValues(const std::vector<std::string>& argv, std::map<std::string, std::string>& values,
                std::vector<std::string>& rest, std::string& error)
{
    // Each spelling of a value option maps to one key, so -o and --output count as the same option
    // when repeats are checked.
    static const std::map<std::string, std::string> kNames = {{"-o", "output"},
                                                              {"--output", "output"},
                                                              {"--name", "name"},
                                                              {"--category", "category"},
                                                              {"--root-key", "root-key"}};
    for (size_t i = 0; i < argv.size(); ++i) {
        const std::string& arg = argv[i];
        // From "--" on, the marker included, every word goes to ParseArgs untouched, and no value
        // option is recognised after it.
        if (arg == "--") {
            rest.insert(rest.end(), argv.begin() + static_cast<long>(i), argv.end());
            break;
        }
        const size_t eq = arg.find('=');
        // Only a long option may carry its value after "=". "--name=A B C" gives head "--name",
        // while "-o=x" stays whole, is not in kNames and falls through to ParseArgs.
        const std::string head = arg.compare(0, 2, "--") == 0 && eq != std::string::npos ? arg.substr(0, eq) : arg;
        const auto found = kNames.find(head);
        if (found == kNames.end()) {
            rest.push_back(arg);
            continue;
        }
        std::string value;
        // head differs from arg only in the "=" form. Otherwise the next word is taken as the
        // value even if it starts with a dash, so "-o --quiet" makes "--quiet" the output.
        if (head != arg) {
            value = arg.substr(eq + 1);
        } else if (i + 1 < argv.size()) {
            value = argv[++i];
        } else {
            error = "option '" + arg + "' needs a value";
            return false;
        }
        // emplace fails when the key is already present, so "-o a --output b" is refused as given
        // twice.
        if (!values.emplace(found->second, value).second) {
            error = "option '" + head + "' is given twice";
            return false;
        }
    }
    return true;
}

// The .wav files of a folder (not its sub-folders, no hidden files), by name.
std::vector<wxString> WavFilesIn(const wxString& folder)
{
    std::vector<wxString> files;
    wxDir dir(folder);
    // A folder that cannot be opened yields an empty list, which the caller reports like a folder
    // with no .wav files.
    if (!dir.IsOpened())
        return files;
    wxString name;
    const Brask::FileSystem::CFileExtension wav("wav");
    // wxDIR_FILES without wxDIR_HIDDEN lists plain files only, leaving out sub-folders and hidden
    // files.
    for (bool more = dir.GetFirst(&name, wxEmptyString, wxDIR_FILES); more; more = dir.GetNext(&name)) {
        const wxFileName file(folder, name);
        if (Brask::FileSystem::CFileExtension(file.GetExt()) == wav)
            files.push_back(file.GetFullPath());
    }
    // The full paths are sorted; all share the folder prefix, so this orders by name in plain
    // string order.
    std::sort(files.begin(), files.end());
    return files;
}

// The path whose name names a WAV instrument without --name: the first SOURCE
// when it is a folder, the one WAV file when it is alone, else the result.
wxString WavNameSource(const std::vector<wxString>& sources, const wxString& target)
{
    // A folder as the first SOURCE names the instrument even when more sources follow. Several
    // plain files fall back to the target's name.
    if (Brask::FileSystem::Fix_DoesDirExist(sources.front()) || sources.size() == 1)
        return sources.front();
    return target;
}

// Compares only the extension, through CFileExtension on both sides.
bool HasExtension(const wxString& path, const char* extension)
{
    return Brask::FileSystem::CFileExtension(wxFileName(path).GetExt()) == Brask::FileSystem::CFileExtension(extension);
}

// Why the result may not go to `target`, or empty: it replaces a file of
// that name, and never a folder or a symbolic link (renaming over a link
// would replace the link, not write where it points).
wxString RefuseTarget(const wxString& target)
{
    // lstat looks at a link itself, not at what it points to. A name that does not exist, or
    // cannot be examined, raises no objection.
    struct stat st;
    // The buffer may point into the converted string: both must stay alive.
    const wxString converted = Brask::FileSystem::Fix_ConvertFileName(target);
    const wxScopedCharBuffer name = converted.fn_str();
    if (!name.data() || ::lstat(name.data(), &st) != 0)
        return wxString();
    if (S_ISLNK(st.st_mode))
        return "is a symbolic link: give the result a name of its own";
    if (S_ISDIR(st.st_mode))
        return "is a folder";
    if (!S_ISREG(st.st_mode))
        return "is not a regular file";
    return wxString();
}

// Each distinct text is printed once, in the order it first appears.
void PrintWarnings(const std::vector<wxString>& warnings)
{
    std::set<wxString> seen;
    for (const wxString& w : warnings) {
        if (seen.insert(w).second)
            PrintError("", "warning: " + w);
    }
}

} // namespace

// Order of work: options, then the help or category list, settings and target checks, the sources
// are planned and the instrument assembled, then the write. Every check that can end with exit 1
// or 2 comes before any folder or file is created.
int RunImport(const std::vector<std::string>& argv)
{
    std::map<std::string, std::string> values;
    std::vector<std::string> rest;
    std::string error;
    SArgs args;
    // Value options are removed first, so ParseArgs sees only switches and operands; a failure in
    // either is a usage error.
    if (!TakeValues(argv, values, rest, error) ||
        !ParseArgs(rest, {"no-verify", "reduce", "list-categories", "quiet"}, args, error)) {
        PrintUsageError("import", error);
        return kExitUsage;
    }
    if (args.Has("help")) {
        std::fputs(kHelp, stdout);
        return kExitOk;
    }
    // Checked before -o is required, so --list-categories works on its own.
    if (args.Has("list-categories")) {
        std::fputs(CategoryListText().c_str(), stdout);
        return kExitOk;
    }
    SImportSettings settings;
    settings.wav.reduce = args.Has("reduce");
    // A root key that does not parse is a usage error, exit 2.
    if (values.count("root-key") && !ParseKey(values["root-key"], settings.rootKey)) {
        PrintUsageError("import", "'" + values["root-key"] + "' is not a key (0 to 127, or a note name such as C4)");
        return kExitUsage;
    }
    // The second argument names the command that lists the valid categories.
    if (values.count("category") && !FindCategory(values["category"], settings.mainCategory, settings.subCategory)) {
        PrintUsageError("import", "unknown category '" + values["category"] + "'",
                        std::string(kProgramName) + " import --list-categories");
        return kExitUsage;
    }
    if (values.count("name")) {
        settings.nameGiven = true;
        settings.name = ArgToPath(values["name"].c_str());
    }
    // -o is required but checked after the options, so a bad option is reported first.
    if (!values.count("output")) {
        PrintUsageError("import", "the result is missing (-o OUT.vsmp3)");
        return kExitUsage;
    }
    const wxString target = ArgToPath(values["output"].c_str());
    // Only the extension is checked here; the target's folder may not exist yet.
    if (!HasExtension(target, "vsmp3")) {
        PrintUsageError("import", "the result must be a .vsmp3 file");
        return kExitUsage;
    }
    // Refused before any source is read, so a link or folder as OUT costs no work; this is exit 1,
    // not a usage error.
    const wxString refused = RefuseTarget(target);
    if (!refused.empty()) {
        PrintError(target, refused);
        return kExitFailed;
    }
    if (args.operands.empty()) {
        PrintUsageError("import", "a SOURCE is missing");
        return kExitUsage;
    }
    // Nothing more is printed here; a missing SOURCE counts as a command-line error.
    if (ReportMissingPaths(args.operands))
        return kExitUsage;
    // Any .sfz operand switches to SFZ mode, and it must then be the only operand, so "a.sfz
    // b.wav" is refused.
    const bool sfz = std::any_of(args.operands.begin(), args.operands.end(),
                                 [](const wxString& p) { return HasExtension(p, "sfz"); });
    if (sfz && args.operands.size() != 1) {
        PrintUsageError("import", "an SFZ file is imported on its own");
        return kExitUsage;
    }

    // Everything is read and checked before anything is written.
    SImportPlan plan;
    std::vector<wxString> warnings;
    SImportProblem problem;
    bool planned;
    if (sfz) {
        planned = PlanSfz(args.operands.front(), settings, plan, warnings, problem);
    } else {
        std::vector<wxString> files;
        // Folders expand in place to their sorted .wav files, so SOURCE order is kept: "x.wav dir"
        // gives x.wav, then dir's files. Non-folders are passed on unchecked for PlanWavFiles to
        // judge.
        for (const wxString& path : args.operands) {
            if (!Brask::FileSystem::Fix_DoesDirExist(path)) {
                files.push_back(path);
                continue;
            }
            const std::vector<wxString> found = WavFilesIn(path);
            // An empty folder ends the run at once, before any planning.
            if (found.empty()) {
                PrintError(path, "the folder holds no .wav files");
                return kExitFailed;
            }
            files.insert(files.end(), found.begin(), found.end());
        }
        // WavNameSource gets the original operands, not the expanded list, so a folder given as
        // SOURCE can still name the instrument.
        planned = PlanWavFiles(files, WavNameSource(args.operands, target), settings, plan, warnings, problem);
    }
    SDecodedInstrument instrument;
    // Assembly runs only after a successful plan; either step fills problem when it fails.
    if (planned)
        planned = AssembleInstrument(plan, settings, instrument, warnings, problem);
    // A failure is one line; what would have been dropped no longer matters.
    if (!planned) {
        PrintError(problem.what, problem.reason);
        return kExitFailed;
    }
    // Warnings are printed only once planning and assembly have both succeeded.
    PrintWarnings(warnings);

    const wxString folder = wxFileName(target).GetPath();
    // An empty path means the current folder, which is never created; the target's folder is made
    // only after all checks have passed.
    if (!folder.empty() && !Brask::FileSystem::Fix_DoesDirExist(folder) && !Brask::FileSystem::Fix_CreateDir(folder)) {
        PrintError(folder, "Unable to create folder '" + folder + "'");
        return kExitFailed;
    }
    // Written like a conversion's result: into a part file beside the target,
    // verified through it and only then renamed over the target. An interrupt
    // rejects the file at the check, the last point before it replaces
    // anything.
    const bool verify = !args.Has("no-verify");
    wxString failure;
    {
        CInterruptScope interrupt;
        // Runs on the written part file before the rename; a non-empty reason rejects the file.
        // With --no-verify it only looks for an interrupt.
        const auto check = [&](const Brask::FileSystem::CPartFile& file, const std::vector<uint8_t>& bytes) {
            // Verification is skipped once an interrupt is seen; the test after it also catches an
            // interrupt that arrived during verification.
            wxString reason =
                verify && !CInterruptScope::S_IsInterrupted() ? VerifyWritten(file, bytes, instrument) : wxString();
            if (reason.empty() && CInterruptScope::S_IsInterrupted())
                reason = "interrupted";
            return reason;
        };
        failure =
            WriteInstrumentFile(target, instrument.codec, *instrument.attributes, GetStrokeRefs(instrument), check);
    }
    // Any failure while an interrupt is pending is reported as an interruption, whatever reason
    // WriteInstrumentFile gave, with the interrupted exit status.
    if (!failure.empty() && CInterruptScope::S_IsInterrupted()) {
        PrintError("", "interrupted");
        return kExitInterrupted;
    }
    if (!failure.empty()) {
        PrintError(target, failure);
        return kExitFailed;
    }
    // The zone count comes from the assembled map and can be lower than the stroke count, since
    // regions of one key range share a zone.
    if (!args.Has("quiet")) {
        std::printf("%s (%zu strokes in %u zones)\n", ToUtf8(target).c_str(), instrument.strokes.size(),
                    instrument.attributes->GetMap().GetZoneCnt());
        std::fflush(stdout);
    }
    return kExitOk;
}

} // namespace VektoraCli
