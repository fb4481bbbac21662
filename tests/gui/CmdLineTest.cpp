// The command line: the switches and the input-file rule, and that the
// application ignores the whole record.
#include <string>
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

} // namespace
