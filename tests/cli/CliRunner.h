// Runs the built vektora-cli as a separate process, the way a user or a
// script does: arguments, extra environment, working folder; returns its exit
// status and everything it printed on stdout and stderr (never a terminal, so
// the program prints plain lines).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace VektoraCliTest {

struct SRun {
    int status = -1; // exit status; -1 when the program did not exit normally
    int signal = 0;  // the signal that ended it, if any
    std::string out;
    std::string err;
    double secondsAfterSignal = -1; // from the last signal sent to the end; -1 when none was sent
};

SRun RunCli(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {},
            const std::string& cwd = "");

// As RunCli, but sends the signal (SIGINT unless named) as soon as the
// program's stdout holds `marker`.
SRun RunCliInterrupted(const std::vector<std::string>& args, const std::string& marker, int signal = 0);

// As RunCli, but sends the signals as soon as ready(stdout so far) holds
// (polled every millisecond, for at most a minute), 100 ms apart: a signal
// sent while the same one is still pending would be merged with it.
SRun RunCliSignalled(const std::vector<std::string>& args, const std::function<bool(const std::string& out)>& ready,
                     const std::vector<int>& signals);

// The path of the program under test.
std::string CliProgram();

} // namespace VektoraCliTest
