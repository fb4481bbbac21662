/*
 * Describes the switches once in a table that the library parser, the switch-name check and the
 * help text all read. Help and version requests are found by scanning argv directly, without the
 * parser. Parse fills the record from a full parse: it sets a, g and r also from x, builds the
 * letter string from the resulting flags, and takes one positional parameter as the input file.
 */
#include "CmdLine.h"

#include <cstdio>

#include <wx/cmdline.h>

#include "VektoraVersion.h"

// These letters are both the short names in the option table and the letters written into the
// switches string.
const char* const CCmdLine::kAll = "a";
const char* const CCmdLine::kGeneric = "g";
const char* const CCmdLine::kRate = "r";
const char* const CCmdLine::kMultiple = "m";
const char* const CCmdLine::kExpert = "x";

namespace {

// The range loops below also visit the closing NONE entry and skip it by its kind.
const wxCmdLineEntryDesc kOptions[] = {
    {wxCMD_LINE_SWITCH, CCmdLine::kAll, "all", "show all partitions (even hidden / native / etc)", wxCMD_LINE_VAL_NONE,
     0},
    {wxCMD_LINE_SWITCH, CCmdLine::kGeneric, "generic", "enable generic product support", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, CCmdLine::kRate, "rate", "enable transfer rate estimates", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, CCmdLine::kMultiple, "multiple", "enable multiple device selector (warning: experimental)",
     wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, CCmdLine::kExpert, "expert", "enable eXpert mode (-agr) (1337)", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_PARAM, nullptr, nullptr, "input file", wxCMD_LINE_VAL_STRING,
     wxCMD_LINE_PARAM_OPTIONAL | wxCMD_LINE_PARAM_MULTIPLE},
    {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},
};

// Whether a parameter, without its "--", "-" or "/", names one of the switches.
bool NamesASwitch(const wxString& parameter)
{
    wxString name = parameter;
    // A bare "--" or "-" is left whole, so it matches no name; "--all" becomes "all", "-g" and
    // "/g" become "g".
    if (name.length() > 2 && name.StartsWith("--"))
        name.erase(0, 2);
    else if (name.length() > 1 && name.StartsWith("-"))
        name.erase(0, 1);
    else if (name.length() >= 2 && name.StartsWith("/"))
        name.erase(0, 1);
    for (const wxCmdLineEntryDesc& option : kOptions) {
        if (option.kind != wxCMD_LINE_SWITCH)
            continue;
        // Both short and long names count, so a parameter of just "all" or "x" is treated as a
        // switch.
        if (name == option.shortName || name == option.longName)
            return true;
    }
    return false;
}

} // namespace

CCmdLine::CCmdLine(int argc, char** argv) : m_argc(argc), m_argv(argv) {}

CCmdLine::EInfoRequest CCmdLine::S_FindInfoRequest(int argc, char** argv)
{
    // The scan also stops at a null argv entry, and the first request found wins: "-h --version"
    // asks for help, while "-- --help" asks for nothing.
    for (int i = 1; i < argc && argv[i]; ++i) {
        const std::string arg = argv[i];
        if (arg == "--")
            break;
        if (arg == "-h" || arg == "--help")
            return eHelpRequest;
        if (arg == "--version")
            return eVersionRequest;
    }
    return eNoInfoRequest;
}

std::string CCmdLine::S_GetHelpText()
{
    std::string text = "Usage: vektora [OPTIONS] [FILE...]\n"
                       "\n"
                       "Opens the window of Vektora, which converts instrument sample files of formats\n"
                       "1 and 2 (.vsmp) into format 3 (.vsmp3). Drop files or folders on it: folders\n"
                       "are searched with their sub-folders, and the .vsmp files among the dropped\n"
                       "files are converted one after another, each into the folder vsmp3 beside it.\n"
                       "Every result is decoded again and compared with its source before it replaces\n"
                       "anything; the line under the gauge tells the outcome.\n"
                       "\n"
                       "The switches and FILE arguments are read and ignored: nothing on the command\n"
                       "line changes what the window does. vektora-cli converts on the command line.\n"
                       "\n"
                       "Options:\n";
    // Names are padded to 14 columns; a line longer than the 160-byte buffer is cut short rather
    // than overflowing.
    const auto item = [&text](const std::string& names, const char* description) {
        char line[160];
        std::snprintf(line, sizeof line, "  %-14s  %s\n", names.c_str(), description);
        text += line;
    };
    // Only switch entries are listed; -h and --version are added by hand because they are not in
    // the parser's table.
    for (const wxCmdLineEntryDesc& option : kOptions) {
        if (option.kind == wxCMD_LINE_SWITCH)
            item(std::string("-") + option.shortName + ", --" + option.longName, option.description);
    }
    item("-h, --help", "show this help and stop");
    item("--version", "show the program's version and stop");
    return text;
}

std::string CCmdLine::S_GetVersionText()
{
    char text[64];
    std::snprintf(text, sizeof text, "vektora %s (build %d)\n", VektoraVersion::kText, VektoraVersion::kBuild);
    return text;
}

void CCmdLine::Parse(SConfig* config)
{
    wxCmdLineParser parser(kOptions, m_argc, m_argv);
    parser.Parse(true); // the outcome does not matter: the record holds what was understood

    // Expert mode sets a, g and r but not m: "-x" gives switches "agr", and "-x -m" gives "agrm".
    const bool expert = parser.Found(kExpert);
    config->all = parser.Found(kAll) || expert;
    config->generic = parser.Found(kGeneric) || expert;
    config->rate = parser.Found(kRate) || expert;
    config->multiple = parser.Found(kMultiple);
    config->switches = wxString::Format("%s%s%s%s", config->all ? kAll : "", config->generic ? kGeneric : "",
                                        config->rate ? kRate : "", config->multiple ? kMultiple : "");

    // The first parameter is never taken as the input file.
    for (size_t i = 1; i < parser.GetParamCount(); ++i) {
        // With the parameters "a.vsmp g b.vsmp", index 1 is "g", which names a switch and is
        // skipped, so inputFile becomes "b.vsmp"; the loop stops at the first one taken.
        const wxString parameter = parser.GetParam(i);
        if (NamesASwitch(parameter))
            continue;
        config->inputFile = parameter;
        break;
    }
}
