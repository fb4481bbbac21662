// The program's command line, read once at start-up into a record that the
// application then discards: no switch and no parameter changes what the
// program does. The switches are nevertheless its command-line vocabulary;
// the library shows them in its usage text when a command line is wrong.
//
//   -a, --all       show all partitions (even hidden / native / etc)
//   -g, --generic   enable generic product support
//   -r, --rate      enable transfer rate estimates
//   -m, --multiple  enable multiple device selector (warning: experimental)
//   -x, --expert    enable eXpert mode (-agr) (1337): a, g and r together
//   input file...   optional, may be repeated; the second and later are
//                   looked at, the first is never taken
//
// --help (-h) and --version are answered before the widget library starts,
// so they need no display: the help lists the switches above and tells that
// they change nothing.
//
// Threads: GUI thread (start-up).
#pragma once

#include <string>

#include <wx/string.h>

class CCmdLine {
public:
    struct SConfig {
        bool all = false;
        bool generic = false;
        bool rate = false;
        bool multiple = false;
        wxString switches;  // the letters of the flags set, in the order a, g, r, m
        wxString inputFile; // a positional parameter taken as input file
    };

    static const char* const kAll;      // "a"
    static const char* const kGeneric;  // "g"
    static const char* const kRate;     // "r"
    static const char* const kMultiple; // "m"
    static const char* const kExpert;   // "x"

    // What the program is asked before it starts, if anything.
    enum EInfoRequest : int {
        eNoInfoRequest = 0,
        eHelpRequest = 1,    // -h or --help
        eVersionRequest = 2, // --version
    };

    CCmdLine(int argc, char** argv);

    // The first --help, -h or --version before "--".
    static EInfoRequest S_FindInfoRequest(int argc, char** argv);
    // "vektora --help": the usage, what the program does, the switches.
    static std::string S_GetHelpText();
    // "vektora --version": "vektora 1.12 (build 58)".
    static std::string S_GetVersionText();

    // Fills config from the command line. A wrong command line is reported
    // with the usage text on the standard error; the record holds what was
    // read before the error.
    void Parse(SConfig* config);

private:
    int m_argc;
    char** m_argv;
};
