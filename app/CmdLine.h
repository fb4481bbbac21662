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
// Threads: GUI thread (start-up).
#pragma once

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

    CCmdLine(int argc, char** argv);

    // Fills config from the command line. A wrong command line is reported
    // with the usage text on the standard error; the record holds what was
    // read before the error.
    void Parse(SConfig* config);

private:
    int m_argc;
    char** m_argv;
};
