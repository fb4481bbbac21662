// vektora-cli: the command-line converter and sample tools. Initialises the
// widget library for a console program, keeps one event loop active (the
// conversion's worker threads report through it), and hands the arguments to
// the sub-command named first.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include <wx/init.h>
#include <wx/log.h>

#include "Brask/Thread/EventLoop.h"
#include "VektoraVersion.h"
#include "cli/CliCommon.h"
#include "cli/Commands.h"

int main(int argc, char** argv)
{
    using namespace VektoraCli;

    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (args.empty()) {
        PrintUsageError("", "a command is missing");
        return kExitUsage;
    }
    const std::string command = args.front();
    args.erase(args.begin());
    if (command == "-h" || command == "--help" || command == "help") {
        std::fputs(MainHelp(), stdout);
        return kExitOk;
    }
    if (command == "--version") {
        std::printf("%s %s (build %d)\n", kProgramName, VektoraVersion::kText, VektoraVersion::kBuild);
        return kExitOk;
    }

    int (*run)(const std::vector<std::string>&) = nullptr;
    if (command == "convert")
        run = RunConvert;
    else if (command == "info")
        run = RunInfo;
    else if (command == "export-wav")
        run = RunExportWav;
    else if (command == "demo")
        run = RunDemo;
    else if (command == "import")
        run = RunImport;
    else if (command == "test")
        run = RunTest;
    if (!run) {
        PrintUsageError("", "unknown command '" + command + "'");
        return kExitUsage;
    }

    // The library's own messages (a file that cannot be opened, ...) would
    // repeat, in another form, what the commands report themselves.
    wxLog::EnableLogging(false);
    wxInitializer initializer;
    if (!initializer.IsOk()) {
        PrintError("", "the widget library could not be initialised");
        return kExitFailed;
    }
    int result;
    try {
        Brask::Thread::CEventLoopScope loop;
        result = run(args);
    } catch (const std::exception& e) {
        // Nothing should get here; if it does, one line and a failure status.
        PrintError("", std::string("internal error: ") + e.what());
        result = kExitFailed;
    }
    return result;
}
