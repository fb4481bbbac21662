// The sub-commands of vektora-cli. Each takes the arguments that follow its
// name and returns the program's exit code (EExit). The program has
// initialised the widget library and made an event loop active before any of
// them runs.
#pragma once

#include <string>
#include <vector>

namespace VektoraCli {

int RunConvert(const std::vector<std::string>& args);
int RunInfo(const std::vector<std::string>& args);
int RunExportWav(const std::vector<std::string>& args);
int RunDemo(const std::vector<std::string>& args);
int RunImport(const std::vector<std::string>& args);
int RunTest(const std::vector<std::string>& args);

// The program's overview (for "vektora-cli --help").
const char* MainHelp();

} // namespace VektoraCli
