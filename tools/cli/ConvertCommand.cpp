// vektora-cli convert: the window's conversion of dropped files and folders,
// from the command line. The paths are collected by the application's own
// controller (the drop's rules and texts, the batch parameters, the final
// status text) and converted by the core's file-by-file run, the engine of the
// window's batch too, so that each file is reported, verified before its
// result replaces anything (unless --no-verify switches the verifier off)
// and, with --keep-going, followed by the rest after a failure. The library's
// event loop drives the worker threads.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <wx/filename.h>

#include "Brask/FileSystem/FileCollection.h"
#include "Brask/Thread/EventLoop.h"
#include "Brask/Transcode/ConversionMemory.h"
#include "Brask/Transcode/TranscodeFileByFile.h"
#include "Brask/Transcode/ResultPlan.h"
#include "TranscodeController.h"
#include "cli/CliCommon.h"
#include "cli/Commands.h"
#include "cli/ProgressDisplay.h"

namespace VektoraCli {

namespace {

const char* const kHelp = "Usage: vektora-cli convert [OPTIONS] PATH...\n"
                          "\n"
                          "Converts sample files of formats 1 and 2 (.vsmp) into format 3 (.vsmp3), like\n"
                          "a drop on the window: folders are searched with their sub-folders, system\n"
                          "clutter files (._*, desktop.ini, Thumbs.db, .DS_Store) are left out, and the\n"
                          "files whose extension is vsmp (in any case) are converted one after another.\n"
                          "The result of X.vsmp is X.vsmp3 in the folder vsmp3 beside it (created when\n"
                          "missing, before the first file; those left empty at the end are removed\n"
                          "again; an existing result is replaced). Two sources with one result (A.vsmp\n"
                          "and A.VSMP in one folder): the second fails, the first's result stays.\n"
                          "\n"
                          "Every result is verified before it replaces an earlier one: it is decoded\n"
                          "again and each stroke's samples and boundaries are compared with the\n"
                          "source's. A difference fails the file; the new result is removed and an\n"
                          "earlier one stays as it was. The conversion stops at the first failure unless\n"
                          "--keep-going is given (a result folder that cannot be made then stops it\n"
                          "before the first file). The last line is the window's status text.\n"
                          "\n"
                          "Options:\n"
                          "  --keep-going  convert every file even after failures; end with a list of\n"
                          "                the files that failed and why\n"
                          "  --dry-run     list the results that would be written, and the sources that\n"
                          "                would fail for sharing a result; convert nothing\n"
                          "  --no-verify   do not decode and compare the results\n"
                          "  --quiet       print nothing but failures\n"
                          "  -h, --help    show this help\n"
                          "\n"
                          "On a terminal a progress bar shows the files done, the time taken and the\n"
                          "file being converted; otherwise each converted file is listed on a line.\n"
                          "\n"
                          "Exit status: 0 every file converted, 1 a file failed or there was nothing to\n"
                          "convert, 2 a wrong command line (also a PATH that does not exist), 130\n"
                          "interrupted by Ctrl-C, a TERM or a hang-up: the file being converted stops at\n"
                          "once, wherever it is, and leaves no result behind (an earlier result stays as\n"
                          "it was); a second Ctrl-C ends the program without waiting, removing the\n"
                          "unfinished result.\n";

struct SFailure {
    wxString source;
    wxString text;
};

// The window, as far as the command line has one: the status text is kept,
// the gauge is the progress display's bar.
class CConsoleView : public IView {
public:
    explicit CConsoleView(CProgressDisplay& display) : m_display(display) {}

    void SetText(const wxString& text) override { m_text = text; }
    void SetProgress(unsigned percent) override { m_display.SetPercent(percent); }
    void EnableCancel(bool) override {}
    void ShowDialog(const wxString& title, const wxString& message) override
    {
        m_display.PrintLine(stdout, ToUtf8(title) + "\n" + ToUtf8(message));
    }
    // Each failure is listed as it happens, and with --keep-going at the end.
    void SetFileText(const wxString&) override {}
    void EnableReport(bool) override {}
    void ShowReport(const SBatchReport&) override {}

    const wxString& GetText() const { return m_text; }

private:
    CProgressDisplay& m_display;
    wxString m_text;
};

class CConsoleReport : public Brask::Transcode::IFileReport {
public:
    explicit CConsoleReport(CProgressDisplay& display) : m_display(display) {}

    void OnFileBegin(unsigned index, unsigned count, const wxString& source, const wxString& /*target*/) override
    {
        if (index == 0)
            m_display.Begin(count);
        m_display.FileBegin(index, source);
    }

    void OnFileEnd(unsigned index, unsigned /*count*/, const wxString& source, const wxString& target, bool ok,
                   const wxString& text, const wxString& detail) override
    {
        // A file stopped by an interrupt has not failed: it is not reported.
        if (CInterruptScope::S_IsInterrupted())
            return;
        wxString reason = text;
        if (!detail.empty())
            reason += " (" + detail + ")";
        m_display.FileEnd(index, source, target, ok, reason);
        if (ok)
            ++m_converted;
        else
            m_failures.push_back({source, reason});
    }

    unsigned GetConverted() const { return m_converted; }
    const std::vector<SFailure>& GetFailures() const { return m_failures; }

private:
    CProgressDisplay& m_display;
    unsigned m_converted = 0;
    std::vector<SFailure> m_failures;
};

// The run's client: the window's gauge, status text and error line.
class CRunClient : public Brask::Transcode::ITranscode {
public:
    CRunClient(IView& view, size_t fileCnt) : m_view(view), m_fileCnt(fileCnt) {}

    void SetRun(const Brask::Transcode::CTranscodeFileByFile* run) { m_run = run; }
    bool IsDone() const { return m_done; }
    // The last error report (a result folder that cannot be made).
    const wxString& GetError() const { return m_error; }

    void OnTranscodeCompleted(EResult result, const Brask::Codec::Util::SDetails& /*details*/) override
    {
        m_done = true;
        m_view.SetText(result == EResult::eSuccess ? CTranscode::S_GetCompletedText(m_fileCnt)
                                                   : m_run->GetErrorText(result));
    }
    void OnTranscodeProgress(unsigned percent) override { m_view.SetProgress(percent); }
    void OnTranscodeError(EResult /*result*/, const wxString& text) override
    {
        m_error = text;
        m_view.SetText("An error occured: " + text);
    }

private:
    IView& m_view;
    wxString m_error;
    size_t m_fileCnt;
    const Brask::Transcode::CTranscodeFileByFile* m_run = nullptr;
    bool m_done = false;
};

// Why paths without sources convert nothing, in the command line's words (the
// window's texts speak of a drop): the one file found and why it is no source,
// or what the files found were. On stderr, like every failure.
void ReportNothingToConvert(const wxArrayString& files)
{
    const Brask::FileSystem::CFileExtension result("vsmp3");
    size_t results = 0;
    for (const wxString& file : files) {
        if (Brask::FileSystem::CFileExtension(wxFileName(file).GetExt()) == result)
            ++results;
    }
    if (files.size() == 1)
        PrintError(files[0], results ? "already a .vsmp3 file" : "not a .vsmp file");
    else if (files.empty())
        PrintError("", "nothing to convert: no files found");
    else if (results == files.size())
        PrintError("", wxString::Format("nothing to convert: the %zu files found are .vsmp3 files", files.size()));
    else
        PrintError("", wxString::Format("nothing to convert: no .vsmp file among the %zu files found", files.size()));
}

int DryRun(CTranscode& controller, const wxArrayString& paths)
{
    wxArrayString inputs, names;
    controller.GetInputFiles(paths, inputs, names);
    if (CInterruptScope::S_IsInterrupted()) {
        PrintError("", "interrupted");
        return kExitInterrupted;
    }
    if (inputs.IsEmpty()) {
        ReportNothingToConvert(names);
        return kExitFailed;
    }
    // The run's own plan, with nothing made on the disk: a source whose result
    // is an earlier one's would fail the real run.
    const Brask::Transcode::CResultPlan plan(inputs, CTranscode::S_GetBatchParameters().targetCodec);
    int status = kExitOk;
    for (unsigned i = 0; i < plan.GetCount(); ++i) {
        if (plan.GetSameResult(i) >= 0) {
            PrintError(plan.GetSource(i), plan.GetSameResultText(i));
            status = kExitFailed;
            continue;
        }
        std::printf("%s -> %s\n", ToUtf8(plan.GetSource(i)).c_str(), ToUtf8(plan.GetTarget(i)).c_str());
    }
    std::fflush(stdout);
    return status;
}

} // namespace

int RunConvert(const std::vector<std::string>& argv)
{
    Brask::Transcode::KeepLargeBuffers();
    SArgs args;
    std::string error;
    if (!ParseArgs(argv, {"keep-going", "dry-run", "no-verify", "quiet"}, args, error)) {
        PrintUsageError("convert", error);
        return kExitUsage;
    }
    if (args.Has("help")) {
        std::fputs(kHelp, stdout);
        return kExitOk;
    }
    if (args.operands.empty()) {
        PrintUsageError("convert", "a PATH is missing");
        return kExitUsage;
    }
    if (ReportMissingPaths(args.operands))
        return kExitUsage;
    wxArrayString paths;
    for (const wxString& path : args.operands)
        paths.Add(path);

    const bool quiet = args.Has("quiet");
    const CProgressDisplay::EMode mode = quiet ? CProgressDisplay::kSilent
        : IsTerminal(stdout)                   ? CProgressDisplay::kBar
                                               : CProgressDisplay::kLines;
    CProgressDisplay display(stdout, stderr, mode, TerminalWidth(stdout));
    display.SetGivenPaths(args.operands);
    CConsoleView view(display);
    CConsoleReport report(display);
    int result;
    {
        CInterruptScope interrupt;
        // The drop's collection rules and texts are the window's controller's.
        CTranscode controller(view);
        if (args.Has("dry-run"))
            return DryRun(controller, paths);
        wxArrayString inputs;
        wxArrayString names;
        controller.GetInputFiles(paths, inputs, names);
        CRunClient client(view, inputs.GetCount());
        std::unique_ptr<Brask::Transcode::CTranscodeFileByFile> run;
        if (CInterruptScope::S_IsInterrupted()) {
            // Interrupted while the files were collected: nothing starts.
        } else if (inputs.IsEmpty()) {
            ReportNothingToConvert(names);
            return kExitFailed;
        } else {
            Brask::Transcode::STranscodeInfo parameters = CTranscode::S_GetBatchParameters();
            if (args.Has("no-verify"))
                parameters.check = nullptr;
            parameters.keepGoing = args.Has("keep-going");
            run = std::make_unique<Brask::Transcode::CTranscodeFileByFile>(client, parameters, inputs, &report);
            client.SetRun(run.get());
            const Brask::Transcode::ITranscode::EResult started = run->TranscodeAsync();
            if (started == Brask::Transcode::ITranscode::EResult::eSuccess) {
                view.SetText("Converting...");
                Brask::Thread::RunEventLoopUntil([&] { return client.IsDone() || CInterruptScope::S_IsInterrupted(); },
                                                 std::chrono::hours(24 * 365), [&] { display.Tick(); });
            } else {
                // Nothing ran: a result folder that cannot be made, or a first
                // file that failed at once (reported as such).
                if (report.GetFailures().empty() && !client.GetError().empty())
                    PrintError("", client.GetError());
                view.SetText(run->GetErrorText(started));
            }
        }
        // Deleting the run deletes the files in flight, which stops their jobs
        // (the stop request ends them early) and removes an unfinished result.
        // A run deletes its finished transcoders itself: nothing is left to
        // wait for.
        if (CInterruptScope::S_IsInterrupted())
            run.reset();
        display.End();
        if (CInterruptScope::S_IsInterrupted()) {
            PrintError("", "interrupted");
            result = kExitInterrupted;
        } else {
            const bool ok = report.GetFailures().empty() && report.GetConverted() > 0;
            result = ok ? kExitOk : kExitFailed;
        }
    }
    if (result == kExitInterrupted)
        return result;

    const std::vector<SFailure>& failures = report.GetFailures();
    if (args.Has("keep-going") && !failures.empty()) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s: %zu of %u files failed:\n", kProgramName, failures.size(),
                     report.GetConverted() + static_cast<unsigned>(failures.size()));
        for (const SFailure& f : failures)
            std::fprintf(stderr, "  %s: %s\n", ToUtf8(f.source).c_str(), ToUtf8(f.text).c_str());
    }
    const wxString& status = view.GetText();
    if (result == kExitOk) {
        if (!quiet)
            std::printf("%s\n", ToUtf8(status).c_str());
    } else {
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", ToUtf8(status).c_str());
    }
    std::fflush(stdout);
    std::fflush(stderr);
    return result;
}

} // namespace VektoraCli
