#include "CmdLine.h"

#include <wx/cmdline.h>

const char* const CCmdLine::kAll = "a";
const char* const CCmdLine::kGeneric = "g";
const char* const CCmdLine::kRate = "r";
const char* const CCmdLine::kMultiple = "m";
const char* const CCmdLine::kExpert = "x";

namespace {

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
    if (name.length() > 2 && name.StartsWith("--"))
        name.erase(0, 2);
    else if (name.length() > 1 && name.StartsWith("-"))
        name.erase(0, 1);
    else if (name.length() >= 2 && name.StartsWith("/"))
        name.erase(0, 1);
    for (const wxCmdLineEntryDesc& option : kOptions) {
        if (option.kind != wxCMD_LINE_SWITCH)
            continue;
        if (name == option.shortName || name == option.longName)
            return true;
    }
    return false;
}

} // namespace

CCmdLine::CCmdLine(int argc, char** argv) : m_argc(argc), m_argv(argv) {}

void CCmdLine::Parse(SConfig* config)
{
    wxCmdLineParser parser(kOptions, m_argc, m_argv);
    parser.Parse(true); // the outcome does not matter: the record holds what was understood

    const bool expert = parser.Found(kExpert);
    config->all = parser.Found(kAll) || expert;
    config->generic = parser.Found(kGeneric) || expert;
    config->rate = parser.Found(kRate) || expert;
    config->multiple = parser.Found(kMultiple);
    config->switches = wxString::Format("%s%s%s%s", config->all ? kAll : "", config->generic ? kGeneric : "",
                                        config->rate ? kRate : "", config->multiple ? kMultiple : "");

    // The first parameter is never taken as the input file.
    for (size_t i = 1; i < parser.GetParamCount(); ++i) {
        const wxString parameter = parser.GetParam(i);
        if (NamesASwitch(parameter))
            continue;
        config->inputFile = parameter;
        break;
    }
}
