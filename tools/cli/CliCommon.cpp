#include "cli/CliCommon.h"

#include <algorithm>
#include <cstdio>

#include <sys/ioctl.h>
#include <unistd.h>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/strconv.h>

namespace VektoraCli {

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
    std::fflush(stdout);
    if (what.empty())
        std::fprintf(stderr, "%s: %s\n", kProgramName, ToUtf8(reason).c_str());
    else
        std::fprintf(stderr, "%s: %s: %s\n", kProgramName, ToUtf8(what).c_str(), ToUtf8(reason).c_str());
    std::fflush(stderr);
}

void PrintUsageError(const std::string& command, const std::string& reason)
{
    std::fflush(stdout);
    const std::string help = command.empty() ? std::string(kProgramName) + " --help"
                                             : std::string(kProgramName) + " " + command + " --help";
    std::fprintf(stderr, "%s: %s (see '%s')\n", kProgramName, reason.c_str(), help.c_str());
    std::fflush(stderr);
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
    return 80;
}

struct CEventLoopScope::SImpl {
    wxEventLoop loop;
    wxEventLoopActivator activator{&loop};
};

CEventLoopScope::CEventLoopScope() : m_impl(new SImpl) {}

CEventLoopScope::~CEventLoopScope() = default;

bool RunEventLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                       const std::function<void()>& tick)
{
    using Clock = std::chrono::steady_clock;
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        // Events queued by worker threads wait in the application's list
        // until pending events are processed.
        if (wxTheApp)
            wxTheApp->ProcessPendingEvents();
        if (done())
            return true;
        if (tick)
            tick();
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        // Short slices: a queued event wakes the loop, but timers and the
        // caller's condition are checked between slices too.
        const long slice = std::max<long>(1, static_cast<long>(std::min<long long>(10, left.count())));
        if (loop)
            loop->DispatchTimeout(static_cast<unsigned long>(slice));
    }
}

void RunEventLoopFor(std::chrono::milliseconds duration)
{
    // At least a few rounds, however late the process gets the processor:
    // a timer that is due must get its turn.
    int rounds = 0;
    const auto start = std::chrono::steady_clock::now();
    RunEventLoopUntil([&] { return ++rounds > 3 && std::chrono::steady_clock::now() - start >= duration; },
                      duration + std::chrono::seconds(1));
}

} // namespace VektoraCli
