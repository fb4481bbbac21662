// vektora-cli test: which files of a library are damaged, before a long
// conversion. Files and folders are collected as `convert` collects them,
// format 3 results (.vsmp3) taken too, and each is checked as LibraryCheck.h
// tells, several files at once.
#include <algorithm>
#include <cstdio>
#include <thread>

#include <nlohmann/json.hpp>

#include "Brask/FileSystem/FileCollection.h"
#include "Brask/FileSystem/FileSystem.h"
#include "cli/CliCommon.h"
#include "cli/Commands.h"
#include "cli/LibraryCheck.h"
#include "cli/ProgressDisplay.h"

namespace VektoraCli {

namespace {

// The exit statuses listed here are the ones RunTest returns.
const char* const kHelp = "Usage: vektora-cli test [--json] PATH...\n"
                          "\n"
                          "Checks sample files for damage without writing anything beside them. Folders\n"
                          "are searched as 'convert' searches them (with their sub-folders, clutter files\n"
                          "left out); files whose extension is vsmp or vsmp3 (in any case) are checked.\n"
                          "Each file is opened through its container with the check values verified and\n"
                          "every section and stroke is decoded; a source (.vsmp) is also converted in\n"
                          "memory and the result decoded again and compared, as 'convert' would.\n"
                          "\n"
                          "One line per file: \"FILE: ok\", or FILE and the text 'convert' would give (for\n"
                          "example \"Decode error: Decode failed\"); then the counts. On a terminal a\n"
                          "progress bar shows the files done. Several files are checked at once.\n"
                          "\n"
                          "Options:\n"
                          "  --json      print one JSON object: the files with their outcome, and the counts\n"
                          "  -h, --help  show this help\n"
                          "\n"
                          "Exit status: 0 every file is sound, 1 a file is damaged (or there was nothing\n"
                          "to check), 2 a wrong command line (also a PATH that does not exist), 130\n"
                          "interrupted.\n";

// The sample files among the paths, in the order a drop would list them.
std::vector<wxString> Collect(const std::vector<wxString>& operands)
{
    // CFileCollection takes the operands as a wxArrayString and expands folders into the files
    // they hold.
    wxArrayString paths;
    for (const wxString& p : operands)
        paths.Add(p);
    const std::unique_ptr<Brask::FileSystem::CFileCollection> files =
        Brask::FileSystem::CFileCollection::S_Create(paths);
    const Brask::FileSystem::CFileExtension source("vsmp");
    const Brask::FileSystem::CFileExtension result("vsmp3");
    std::vector<wxString> list;
    // Only files whose extension equals vsmp or vsmp3 as a CFileExtension are kept; every other
    // collected file is passed over without a message.
    for (auto it = files->Begin(); it != files->End(); ++it) {
        const Brask::FileSystem::CFileExtension ext = it->GetExtension();
        if (ext == source || ext == result)
            list.push_back(it->GetFullPath());
    }
    return list;
}

unsigned WorkerCount()
{
    // hardware_concurrency gives 0 when the count is unknown; the clamp keeps 1 to 16 workers, so
    // 0 gives 1, 8 gives 8 and 32 gives 16.
    const unsigned cores = std::thread::hardware_concurrency();
    return std::min(std::max(cores, 1u), 16u);
}

} // namespace

int RunTest(const std::vector<std::string>& argv)
{
    SArgs args;
    std::string error;
    // A wrong option is a usage error with exit 2, before anything is read.
    if (!ParseArgs(argv, {"json"}, args, error)) {
        PrintUsageError("test", error);
        return kExitUsage;
    }
    if (args.Has("help")) {
        std::fputs(kHelp, stdout);
        return kExitOk;
    }
    if (args.operands.empty()) {
        PrintUsageError("test", "a PATH is missing");
        return kExitUsage;
    }
    // A PATH that does not exist counts as a wrong command line (exit 2), not as a damaged file.
    if (ReportMissingPaths(args.operands))
        return kExitUsage;
    const std::vector<wxString> files = Collect(args.operands);
    // Nothing to check is a failure (exit 1), so a run on the wrong folder is not taken as a sound
    // library.
    if (files.empty()) {
        PrintError("", "no sample files (.vsmp, .vsmp3) to check");
        return kExitFailed;
    }

    const bool json = args.Has("json");
    // The bar is drawn only when stdout is a terminal; piped output gets the result lines alone.
    CProgressDisplay display(stdout, stderr, IsTerminal(stdout) ? CProgressDisplay::kBar : CProgressDisplay::kSilent,
                             TerminalWidth(stdout));
    display.SetGivenPaths(args.operands);
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    unsigned damaged = 0;
    unsigned checked = 0;
    {
        CInterruptScope interrupt;
        // The check and the interrupt scope live in this block so that both end before the summary
        // is printed.
        CParallelCheck check(files, WorkerCount());
        display.Begin(static_cast<unsigned>(files.size()));
        display.FileBegin(0, files.front());
        // Results arrive in whatever order the workers finish; done.index is the file's place in
        // `files`.
        while (!check.Finished()) {
            if (CInterruptScope::S_IsInterrupted())
                check.Stop();
            SCheckedFile done;
            // Next waits at most 100 ms, so the bar keeps moving and an interrupt is noticed
            // within that time even while a long file is being checked.
            if (!check.Next(done, std::chrono::milliseconds(100))) {
                display.Tick();
                continue;
            }
            // What a stop cut short is no finding about the file.
            if (CInterruptScope::S_IsInterrupted())
                continue;
            ++checked;
            // An empty text means the file passed every check.
            const bool ok = done.text.empty();
            if (!ok)
                ++damaged;
            display.FileEnd(done.index, done.path, done.path, true, wxString());
            // checked times 100 over the file count, rounded down: 3 of 7 files shows 42.
            display.SetPercent(static_cast<unsigned>(checked * 100 / files.size()));
            // Current is the file a worker is on now, if any; it becomes the file the display
            // names next.
            const wxString next = check.Current();
            if (!next.empty())
                display.FileBegin(done.index + 1, next);
            if (json) {
                nlohmann::ordered_json entry = {{"file", ToUtf8(done.path)}, {"ok", ok}};
                if (!ok)
                    entry["error"] = ToUtf8(done.text);
                list.push_back(entry);
            } else {
                // Text results go through the display, which also draws the bar on the same
                // stdout.
                display.PrintLine(stdout, ToUtf8(done.path) + ": " + (ok ? std::string("ok") : ToUtf8(done.text)));
            }
        }
        display.End();
    }
    if (json) {
        nlohmann::ordered_json doc = {
            {"files", list}, {"checked", checked}, {"ok", checked - damaged}, {"damaged", damaged}};
        // The replace handler puts U+FFFD in place of bytes that are not UTF-8 in a file name
        // instead of letting dump throw.
        std::fputs((doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n").c_str(), stdout);
    } else {
        // damaged never exceeds checked, so the ok count cannot wrap.
        std::printf("%u %s checked: %u ok, %u damaged\n", checked, checked == 1 ? "file" : "files", checked - damaged,
                    damaged);
    }
    std::fflush(stdout);
    // An interrupted run exits 130 even when damaged files were already found.
    if (CInterruptScope::S_IsInterrupted()) {
        PrintError("", "interrupted");
        return kExitInterrupted;
    }
    return damaged == 0 ? kExitOk : kExitFailed;
}

} // namespace VektoraCli
