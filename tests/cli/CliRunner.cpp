/*
 * Starts the command-line program as a child process, with stdout and stderr sent to temporary
 * files and stdin read from /dev/null, then waits for it and returns its exit status or ending
 * signal together with both outputs. A single Run does the work for all three entry points. When
 * it is given a ready test, it polls the child's stdout so far through Peek and sends the signals
 * once the test holds, timing from the last signal to the end. Slurp reads each temporary file
 * from its start only after the child has been reaped.
 */
#include "CliRunner.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <csignal>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace VektoraCliTest {

namespace {

std::string Slurp(FILE* f)
{
    std::string s;
    // The child wrote through the same open file and moved the shared offset to the end, so
    // reading has to start again from 0.
    std::rewind(f);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    return s;
}

// What the child wrote so far, read without moving the file offset it shares.
std::string Peek(FILE* f)
{
    std::string s;
    char buf[4096];
    off_t at = 0;
    ssize_t n;
    // pread reads at an explicit offset and leaves the shared offset alone, so the child's later
    // writes still append.
    while ((n = ::pread(::fileno(f), buf, sizeof buf, at)) > 0) {
        s.append(buf, static_cast<size_t>(n));
        at += n;
    }
    return s;
}

} // namespace

std::string CliProgram()
{
    // The path comes from the VEKTORA_CLI_PROGRAM macro, which has to be defined when this file is
    // compiled.
    return VEKTORA_CLI_PROGRAM;
}

namespace {

SRun Run(const std::vector<std::string>& args, const std::map<std::string, std::string>& env, const std::string& cwd,
         const std::function<bool(const std::string& out)>& ready, const std::vector<int>& signals)
{
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    if (!out || !err)
        throw std::runtime_error("no temporary files for the program's output");
    const std::string program = CliProgram();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The child's environment is made here: after fork only async-signal-safe calls.
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // Parent entries whose name is overridden in env are dropped and the overrides appended,
        // so each name appears only once.
        if (env.count(entry.substr(0, entry.find('='))) == 0)
            envStrings.push_back(entry);
    }
    for (const auto& kv : env)
        envStrings.push_back(kv.first + "=" + kv.second);
    std::vector<char*> envp;
    for (std::string& e : envStrings)
        envp.push_back(&e[0]);
    envp.push_back(nullptr);

    // Flushes the stdio buffers before fork, so the child does not inherit unwritten output from
    // the parent.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::dup2(::fileno(out), 1);
        ::dup2(::fileno(err), 2);
        const int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0)
            ::dup2(null, 0);
        // Exit code 126 marks a failed chdir, and 127 below marks a failed execve.
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0)
            ::_exit(126);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    int wstatus = 0;
    bool ended = false;
    bool signalled = false;
    std::chrono::steady_clock::time_point sent;
    if (ready) {
        // Watch; interrupt once ready (or the program ended).
        for (int i = 0; i < 60000 && !ended; ++i) {
            if (::waitpid(pid, &wstatus, WNOHANG) == pid) {
                ended = true;
            } else if (ready(Peek(out))) {
                for (size_t s = 0; s < signals.size(); ++s) {
                    if (s > 0)
                        ::usleep(100000);
                    // Only the last signal's time is kept, so secondsAfterSignal is measured from
                    // the last one.
                    sent = std::chrono::steady_clock::now();
                    ::kill(pid, signals[s]);
                }
                signalled = true;
                break;
            } else {
                ::usleep(1000);
            }
        }
    }
    // Retries while waitpid fails, such as when it is interrupted, and skips the wait entirely
    // when the poll already reaped the child.
    while (!ended && ::waitpid(pid, &wstatus, 0) < 0) {
    }
    SRun r;
    if (signalled)
        r.secondsAfterSignal = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
    // A normal exit fills status; an ending signal fills signal and leaves status at -1.
    if (WIFEXITED(wstatus))
        r.status = WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus))
        r.signal = WTERMSIG(wstatus);
    r.out = Slurp(out);
    r.err = Slurp(err);
    std::fclose(out);
    std::fclose(err);
    return r;
}

} // namespace

SRun RunCli(const std::vector<std::string>& args, const std::map<std::string, std::string>& env, const std::string& cwd)
{
    return Run(args, env, cwd, nullptr, {});
}

SRun RunCliInterrupted(const std::vector<std::string>& args, const std::string& marker, int signal)
{
    const auto ready = [&](const std::string& out) { return out.find(marker) != std::string::npos; };
    // A signal of 0 means SIGINT.
    return Run(args, {}, "", ready, {signal != 0 ? signal : SIGINT});
}

SRun RunCliSignalled(const std::vector<std::string>& args, const std::function<bool(const std::string& out)>& ready,
                     const std::vector<int>& signals)
{
    return Run(args, {}, "", ready, signals);
}

} // namespace VektoraCliTest
