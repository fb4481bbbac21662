/*
 * Provides the command-line tool's shared helpers: interrupt handling, argument parsing, error
 * output, and file writing through a part file. Constructing CInterruptScope clears any earlier
 * stop request and installs one handler for SIGINT, SIGTERM and SIGHUP. The first signal only sets
 * a flag and requests a stop, and a second one removes part files and exits at once with
 * kExitInterrupted. WriteFileSafely refuses a symbolic-link target, hands the caller a descriptor,
 * and commits the part file only after the caller's write, the close and the sync all succeed.
 */
#include "cli/CliCommon.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/strconv.h>

#include "Brask/FileSystem/FileSystem.h"
#include "Brask/FileSystem/PartFile.h"
#include "Brask/Thread/StopRequest.h"

namespace VektoraCli {

namespace {

volatile std::sig_atomic_t g_interrupted = 0;

// Only async-signal-safe calls here: an atomic store, unlink, write, _exit.
extern "C" void OnInterruptSignal(int)
{
    // A second signal means the stop request was not enough. Leftover part files are removed and
    // the process ends at once, without returning to the interrupted code.
    if (g_interrupted) {
        Brask::FileSystem::CPartFile::S_RemoveAllFromSignalHandler();
        static const char kText[] = "\nvektora-cli: interrupted\n";
        const ssize_t written = ::write(STDERR_FILENO, kText, sizeof kText - 1);
        static_cast<void>(written);
        ::_exit(kExitInterrupted);
    }
    // The first signal only raises the flag and the stop request, so running work can end on its
    // own path.
    g_interrupted = 1;
    Brask::Thread::RequestStop();
}

} // namespace

CInterruptScope::CInterruptScope()
{
    g_interrupted = 0;
    Brask::Thread::ClearStopRequest();
    // The previous handlers are kept so the destructor can put them back.
    m_int = std::signal(SIGINT, OnInterruptSignal);
    m_term = std::signal(SIGTERM, OnInterruptSignal);
    m_hup = std::signal(SIGHUP, OnInterruptSignal);
}

CInterruptScope::~CInterruptScope()
{
    // Once interrupted, the program is on its way out with status 130: a
    // further signal must end it with that status too, not by the signal.
    if (!g_interrupted) {
        std::signal(SIGINT, m_int);
        std::signal(SIGTERM, m_term);
        std::signal(SIGHUP, m_hup);
    }
    Brask::Thread::ClearStopRequest();
}

bool CInterruptScope::S_IsInterrupted()
{
    return g_interrupted != 0;
}

const char* const kProgramName = "vektora-cli";

bool SArgs::Has(const std::string& name) const
{
    return std::find(switches.begin(), switches.end(), name) != switches.end();
}

bool ParseArgs(const std::vector<std::string>& argv, const std::vector<std::string>& allowed, SArgs& out,
               std::string& error)
{
    out = SArgs();
    bool operandsOnly = false;
    for (const std::string& arg : argv) {
        // An argument is an operand if it follows "--", is shorter than two characters (so a lone
        // "-" counts) or does not begin with '-'.
        if (operandsOnly || arg.size() < 2 || arg[0] != '-') {
            out.operands.push_back(ArgToPath(arg.c_str()));
            continue;
        }
        if (arg == "--") {
            operandsOnly = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            out.switches.push_back("help");
            continue;
        }
        // Only long options are matched against allowed. A single-dash form such as "-x" leaves
        // name empty and is refused. A switch given twice is stored once.
        const std::string name = arg.compare(0, 2, "--") == 0 ? arg.substr(2) : std::string();
        if (name.empty() || std::find(allowed.begin(), allowed.end(), name) == allowed.end()) {
            error = "unknown option '" + arg + "'";
            return false;
        }
        if (!out.Has(name))
            out.switches.push_back(name);
    }
    return true;
}

wxString ArgToPath(const char* arg)
{
    // The file-system functions turn a path back into bytes with the file
    // name converter; taking the argument through the same converter keeps
    // names that the locale's character set cannot show.
    wxString path(arg, *wxConvFileName);
    // Each fallback runs only when the previous conversion gave an empty string for a non-empty
    // argument.
    if (path.empty() && arg && *arg)
        path = wxString(arg, wxConvLocal);
    if (path.empty() && arg && *arg)
        path = wxString::FromUTF8(arg);
    return path;
}

std::string ToUtf8(const wxString& text)
{
    const wxScopedCharBuffer bytes = text.utf8_str();
    return std::string(bytes.data(), bytes.length());
}

void PrintError(const wxString& what, const wxString& reason)
{
    // Flushing stdout first keeps earlier normal output ahead of the error when both streams go to
    // the same place.
    std::fflush(stdout);
    if (what.empty())
        std::fprintf(stderr, "%s: %s\n", kProgramName, ToUtf8(reason).c_str());
    else
        std::fprintf(stderr, "%s: %s: %s\n", kProgramName, ToUtf8(what).c_str(), ToUtf8(reason).c_str());
    std::fflush(stderr);
}

void PrintUsageError(const std::string& command, const std::string& reason, const std::string& hint)
{
    std::fflush(stdout);
    std::string help = hint;
    // With no hint, the message points at the general help, or at "vektora-cli C --help" for
    // command C.
    if (help.empty())
        help = command.empty() ? std::string(kProgramName) + " --help"
                               : std::string(kProgramName) + " " + command + " --help";
    std::fprintf(stderr, "%s: %s (see '%s')\n", kProgramName, reason.c_str(), help.c_str());
    std::fflush(stderr);
}

wxString RefuseLinkTarget(const wxString& path)
{
    const std::string name = Brask::FileSystem::Fix_GetNativeName(path);
    struct stat st;
    // lstat does not follow the link, so a link is seen as a link. A missing file or an empty
    // native name passes.
    if (!name.empty() && ::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        return "the target is a symbolic link: not written";
    return wxString();
}

namespace {

wxString WithSystemError(const wxString& text, int error)
{
    // An error of 0 adds no system text, so text comes back unchanged.
    return error == 0 ? text : text + " (" + wxString::FromUTF8(std::strerror(error)) + ")";
}

} // namespace

wxString WriteFileSafely(const wxString& path, const std::function<wxString(int descriptor)>& write)
{
    const wxString link = RefuseLinkTarget(path);
    if (!link.empty())
        return link;
    // A link planted between this test and the rename is replaced, not followed.
    Brask::FileSystem::CPartFile part(path);
    if (!part.IsOpen())
        return WithSystemError("the file could not be created", part.GetSystemError());
    FILE* file = part.OpenForWriting();
    if (!file)
        return WithSystemError("the file could not be created", errno);
    // The callback writes through the descriptor and returns an empty string on success, or the
    // reason it failed.
    const wxString failure = write(::fileno(file));
    // errno is cleared so closeError reads 0 if fclose fails without setting it.
    errno = 0;
    const bool closed = std::fclose(file) == 0;
    const int closeError = errno;
    // The stream is closed even when writing failed, before the failure is returned, and the part
    // file is never committed in that case.
    if (!failure.empty())
        return failure; // the part file goes with it
    if (!closed)
        return WithSystemError("the file could not be completed", closeError);
    // Sync runs before Commit, so the data is on disk before the part file replaces the target.
    if (!part.Sync() || !part.Commit())
        return WithSystemError("the file could not be completed", part.GetSystemError());
    return wxString();
}

wxString WriteFileSafely(const wxString& path, const std::string& bytes)
{
    return WriteFileSafely(path, [&bytes](int descriptor) -> wxString {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(descriptor, bytes.data() + done, bytes.size() - done);
            // A write cut short by a signal is retried. A return of 0 is treated as a failure with
            // no system reason.
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return WithSystemError("the file could not be written", n < 0 ? errno : 0);
            done += static_cast<size_t>(n);
        }
        return wxString();
    });
}

bool ReportMissingPaths(const std::vector<wxString>& paths)
{
    bool missing = false;
    for (const wxString& path : paths) {
        // A path is missing only if it is neither a directory nor a file. Every missing path is
        // reported, not just the first.
        if (!Brask::FileSystem::Fix_DoesDirExist(path) && !Brask::FileSystem::Fix_DoesFileExist(path)) {
            PrintError(path, "No such file or folder");
            missing = true;
        }
    }
    return missing;
}

bool IsTerminal(FILE* stream)
{
    return stream && ::isatty(::fileno(stream)) == 1;
}

int TerminalWidth(FILE* stream)
{
    struct winsize ws {};
    if (stream && ::ioctl(::fileno(stream), TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0)
        return ws.ws_col;
    // Falls back to 80 columns when there is no stream, the query fails or the reported width is
    // 0.
    return 80;
}

} // namespace VektoraCli
