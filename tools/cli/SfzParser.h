// The SFZ subset `import` reads: the text of an SFZ file (and of the files it
// #includes) turned into its regions, each with every opcode that applies to
// it. What the opcodes mean is the import's business (SfzImport.cpp); this
// only knows the syntax:
//
// - Headers <control>, <global>, <master>, <group> and <region>. A region
//   takes the opcodes of the <global>, <master> and <group> in force and
//   overrides them with its own; <control> holds default_path, the folder
//   sample paths are taken from. Other headers (<curve>, <effect>, ...) are
//   skipped with their opcodes, with a warning.
// - Opcodes NAME=VALUE, anywhere on any line after their header (a header's
//   opcodes run on over line breaks until the next header; the format has no
//   other continuation). A sample path or default_path may hold blanks: it
//   runs to the end of the line or to the next NAME=, header, comment or
//   directive. Other values end at a blank.
// - Comments: // to the end of the line, /* ... */ over lines.
// - #include "PATH" inserts a file; PATH is read through the caller (the
//   import resolves it beside the top SFZ file). Nested and repeated includes
//   work; a file that includes itself, directly or not, is an error.
// - Opcodes the import does not know are collected (each once) and dropped;
//   loopstart, loopend and loopmode are taken as loop_start, loop_end and
//   loop_mode.
//
// Errors name the file and line ("Piano.sfz:12: ..."). Threads: pure
// functions; includes are read through the caller's function.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace VektoraCli {

// One opcode's value and where it stands.
struct SSfzValue {
    std::string text;
    std::string file; // the SFZ file, or an included file as #include names it
    int line = 0;
};

struct SSfzRegion {
    std::map<std::string, SSfzValue> opcodes; // by the opcode's own name
    std::string defaultPath;                  // <control> default_path in force ("" = none)
    std::string file;                         // where <region> stands
    int line = 0;

    // The value of an opcode, or null when neither the region nor its headers set it.
    const SSfzValue* Find(const std::string& opcode) const;
};

struct SSfzDocument {
    std::vector<SSfzRegion> regions;
    std::vector<std::string> unknownOpcodes; // sorted, each once
    std::vector<std::string> warnings;       // "FILE:LINE: text"
};

// Reads an included file: path as #include wrote it; false when it cannot be read.
using SfzIncludeReader = std::function<bool(const std::string& path, std::string& text)>;

// Parses the text of the SFZ file `name`. False with "NAME:LINE: reason" in
// `error`; `out` is then incomplete.
bool ParseSfz(const std::string& text, const std::string& name, const SfzIncludeReader& read, SSfzDocument& out,
              std::string& error);

} // namespace VektoraCli
