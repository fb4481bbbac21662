// The command line: the switches and the input-file rule, and that the
// application ignores the whole record.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <wx/log.h>

#include "CmdLine.h"

namespace {

struct SCase {
    std::vector<std::string> arguments; // after the program name
    bool all, generic, rate, multiple;
    std::string switches;
    std::string inputFile;
};

CCmdLine::SConfig Parse(const std::vector<std::string>& arguments)
{
    std::vector<std::string> storage = {"vektora"};
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& s : storage)
        argv.push_back(&s[0]);
    argv.push_back(nullptr);
    CCmdLine::SConfig config;
    wxLogNull quiet; // a wrong command line prints its usage text
    CCmdLine(static_cast<int>(storage.size()), argv.data()).Parse(&config);
    return config;
}

TEST(CmdLine, SwitchesAndTheInputFile)
{
    const SCase cases[] = {
        {{}, false, false, false, false, "", ""},
        {{"-x"}, true, true, true, false, "agr", ""},
        {{"--expert"}, true, true, true, false, "agr", ""},
        {{"-m", "-a"}, true, false, false, true, "am", ""},
        {{"--rate", "-g"}, false, true, true, false, "gr", ""},
        {{"-x", "-m"}, true, true, true, true, "agrm", ""},
        // The first parameter is never taken.
        {{"one"}, false, false, false, false, "", ""},
        {{"one", "two"}, false, false, false, false, "", "two"},
        {{"one", "two", "three"}, false, false, false, false, "", "two"},
        // Parameters that name a switch are passed over ("--" ends the switches).
        {{"--", "one", "-a", "/x", "--all", "three"}, false, false, false, false, "", "three"},
        {{"--", "one", "all", "/"}, false, false, false, false, "", "/"},
        {{"--", "one", "-", "two"}, false, false, false, false, "", "-"},
        {{"--", "one", "/g", "//"}, false, false, false, false, "", "//"},
        // A wrong switch is reported; what came before it is kept.
        {{"-a", "-q", "-g"}, true, false, false, false, "a", ""},
    };
    for (const SCase& c : cases) {
        std::string line;
        for (const std::string& a : c.arguments)
            line += a + " ";
        SCOPED_TRACE(line);
        const CCmdLine::SConfig config = Parse(c.arguments);
        EXPECT_EQ(config.all, c.all);
        EXPECT_EQ(config.generic, c.generic);
        EXPECT_EQ(config.rate, c.rate);
        EXPECT_EQ(config.multiple, c.multiple);
        EXPECT_EQ(config.switches, c.switches);
        EXPECT_EQ(config.inputFile, c.inputFile);
    }
}

// --help and --version are answered before the widget library starts; any
// other command line goes to the library (and is then ignored).
TEST(CmdLine, HelpAndVersionRequests)
{
    const std::pair<std::vector<std::string>, CCmdLine::EInfoRequest> cases[] = {
        {{}, CCmdLine::eNoInfoRequest},
        {{"-a", "file"}, CCmdLine::eNoInfoRequest},
        {{"--help"}, CCmdLine::eHelpRequest},
        {{"-x", "-h"}, CCmdLine::eHelpRequest},
        {{"--version", "--help"}, CCmdLine::eVersionRequest},
        {{"one", "--version"}, CCmdLine::eVersionRequest},
        {{"--", "--help"}, CCmdLine::eNoInfoRequest},
        {{"--helpful"}, CCmdLine::eNoInfoRequest},
    };
    for (const auto& c : cases) {
        std::vector<std::string> storage = {"vektora"};
        storage.insert(storage.end(), c.first.begin(), c.first.end());
        std::vector<char*> argv;
        for (std::string& s : storage)
            argv.push_back(&s[0]);
        argv.push_back(nullptr);
        EXPECT_EQ(CCmdLine::S_FindInfoRequest(static_cast<int>(storage.size()), argv.data()), c.second)
            << (c.first.empty() ? std::string() : c.first.back());
    }

    const std::string help = CCmdLine::S_GetHelpText();
    EXPECT_EQ(help.rfind("Usage: vektora [OPTIONS] [FILE...]\n", 0), 0u) << help;
    for (const char* line :
         {"  -a, --all       show all partitions (even hidden / native / etc)\n",
          "  -m, --multiple  enable multiple device selector (warning: experimental)\n",
          "  -x, --expert    enable eXpert mode (-agr) (1337)\n", "  -h, --help      show this help and stop\n",
          "  --version       show the program's version and stop\n"})
        EXPECT_NE(help.find(line), std::string::npos) << line;
    EXPECT_NE(help.find("read and ignored"), std::string::npos);
    EXPECT_EQ(CCmdLine::S_GetVersionText(), "vektora 1.12 (build 58)\n");
}

} // namespace
