// Runs the built vektora-cli as a separate process, the way a user or a
// script does: arguments, extra environment, working folder; returns its exit
// status and everything it printed on stdout and stderr (never a terminal, so
// the program prints plain lines).
#pragma once

#include <map>
#include <string>
#include <vector>

namespace VektoraCliTest {

struct SRun {
    int status = -1; // exit status; -1 when the program did not exit normally
    int signal = 0;  // the signal that ended it, if any
    std::string out;
    std::string err;
};

SRun RunCli(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {},
            const std::string& cwd = "");

// As RunCli, but sends the signal (SIGINT unless named) as soon as the
// program's stdout holds `marker`.
SRun RunCliInterrupted(const std::vector<std::string>& args, const std::string& marker, int signal = 0);

// The path of the program under test.
std::string CliProgram();

} // namespace VektoraCliTest
