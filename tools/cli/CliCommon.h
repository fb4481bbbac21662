// The small shared part of vektora-cli: exit codes, the option parser every
// sub-command uses, the one-line error report on stderr, terminal detection,
// the conversion of command-line bytes into the program's path strings, and
// a runner that dispatches the widget library's event loop until a condition
// holds (worker threads report through queued events and timers).
//
// Threads: everything here runs on the program's main thread, the thread that
// owns the event loop.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <wx/string.h>

namespace VektoraCli {

enum EExit : int {
    kExitOk = 0,            // everything asked for was done
    kExitFailed = 1,        // a file could not be converted, read or written
    kExitUsage = 2,         // the command line is wrong
    kExitInterrupted = 130, // stopped by Ctrl-C, a TERM or a hang-up
};

extern const char* const kProgramName; // "vektora-cli"

// A parsed command line of one sub-command: its switches and its operands.
struct SArgs {
    std::vector<std::string> switches; // long names without the dashes
    std::vector<wxString> operands;

    bool Has(const std::string& name) const;
};

// Parses the arguments after the sub-command. Recognises "--NAME" for every
// name in `allowed`, "-h" and "--help" (reported as "help"), and "--" after
// which everything is an operand. Returns false with a one-line reason in
// `error` for an unknown switch.
bool ParseArgs(const std::vector<std::string>& argv, const std::vector<std::string>& allowed, SArgs& out,
               std::string& error);

// A command-line argument (bytes in the file system's name encoding) as the
// program's path text, so that the file-system functions find the same file.
wxString ArgToPath(const char* arg);

// UTF-8 bytes of a text, for printing.
std::string ToUtf8(const wxString& text);

// "vektora-cli: WHAT: REASON" (or without WHAT when it is empty), on stderr.
void PrintError(const wxString& what, const wxString& reason);
// "vektora-cli: REASON (see 'HINT')" on stderr: one hint, by default the
// command's --help ("vektora-cli import --help").
void PrintUsageError(const std::string& command, const std::string& reason, const std::string& hint = "");

// Files the commands write (demo, export-wav) never go through a symbolic
// link planted at their name: a target that is one is refused with this
// reason ("the target is a symbolic link: not written"); empty otherwise.
wxString RefuseLinkTarget(const wxString& path);

// Writes a file as a conversion writes its result: through a part file made
// exclusively beside it, renamed into place once complete and synced, so that
// an existing file is replaced whole or not at all and never truncated in
// place. A target that is a symbolic link is refused. write fills the part
// file through its descriptor and returns empty or the reason it failed.
// Empty on success, otherwise the reason (with the system's, where it has one).
wxString WriteFileSafely(const wxString& path, const std::function<wxString(int descriptor)>& write);
// The same for bytes held in memory.
wxString WriteFileSafely(const wxString& path, const std::string& bytes);

// Ctrl-C, a TERM or a hang-up (the terminal closed) while the scope lives.
// The first asks the work in progress to stop at once (the process's stop
// request, Brask/Thread/StopRequest.h: collecting, loading, decoding, encoding
// and verifying end early, and running stroke jobs with them) and marks the
// command interrupted; the command then discards what is unfinished and ends
// with kExitInterrupted. A second ends the program at once: every part file
// still open is removed, "vektora-cli: interrupted" goes to stderr, and the
// status is kExitInterrupted. The scope withdraws the stop request when it
// ends, and puts the earlier handlers back unless it was interrupted (a
// signal while the program then ends also ends it with kExitInterrupted); the
// mark stays until the next scope.
class CInterruptScope {
public:
    CInterruptScope();
    ~CInterruptScope();
    CInterruptScope(const CInterruptScope&) = delete;
    CInterruptScope& operator=(const CInterruptScope&) = delete;

    static bool S_IsInterrupted();

private:
    void (*m_int)(int);
    void (*m_term)(int);
    void (*m_hup)(int);
};

// Names each path that is neither a folder nor a file ("No such file or
// folder") on stderr; true when there was one. On the command line a missing
// path is a typo, not an empty drop.
bool ReportMissingPaths(const std::vector<wxString>& paths);

bool IsTerminal(FILE* stream);
// Columns of the terminal on the stream, 80 when unknown.
int TerminalWidth(FILE* stream);

} // namespace VektoraCli
