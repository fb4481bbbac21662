// vektora-cli info: describes sample files, as text or as JSON.
#include <cstdio>

#include <nlohmann/json.hpp>

#include "cli/CliCommon.h"
#include "cli/Commands.h"
#include "cli/InfoDocument.h"
#include "cli/CodecAccess.h"

namespace VektoraCli {

namespace {

// Printed for --help; the exit codes it states are the ones RunInfo returns as kExitOk,
// kExitFailed and kExitUsage.
const char* const kHelp = "Usage: vektora-cli info [--json] FILE...\n"
                          "\n"
                          "Describes sample files of formats 1, 2 and 3, read through the same container\n"
                          "and decoder as a conversion: the container header (type, version, bank, entry,\n"
                          "category code), format and metric, names, revision, editor and conversion\n"
                          "stamps, category, the key map (global and per-key level and detune, only keys\n"
                          "that have one), zones with their strokes, every stroke (id, type, root key,\n"
                          "sample rate, channels, length, second start, loop, loop decay, peak, level),\n"
                          "the preset parameters, the program and the meta record.\n"
                          "Levels are in dB, detunes in cents, positions and lengths in frames.\n"
                          "\n"
                          "Options:\n"
                          "  --json      print JSON: one object for one FILE, an array for several\n"
                          "  -h, --help  show this help\n"
                          "\n"
                          "Exit status: 0 all files described, 1 a file could not be read, 2 a wrong\n"
                          "command line.\n";

} // namespace

int RunInfo(const std::vector<std::string>& argv)
{
    SArgs args;
    std::string error;
    // Help is checked only after the command line parses, so a bad option is a usage error even
    // when --help is also given.
    if (!ParseArgs(argv, {"json"}, args, error)) {
        PrintUsageError("info", error);
        return kExitUsage;
    }
    if (args.Has("help")) {
        std::fputs(kHelp, stdout);
        return kExitOk;
    }
    if (args.operands.empty()) {
        PrintUsageError("info", "a FILE is missing");
        return kExitUsage;
    }
    const bool json = args.Has("json");
    int result = kExitOk;
    nlohmann::ordered_json all = nlohmann::ordered_json::array();
    bool first = true;
    // A file that cannot be read is reported and skipped. The remaining files are still described,
    // but the exit status stays kExitFailed.
    for (const wxString& path : args.operands) {
        SDecodedInstrument instrument;
        wxString reason;
        if (!ReadInstrument(path, instrument, reason)) {
            PrintError(path, reason);
            result = kExitFailed;
            continue;
        }
        const nlohmann::ordered_json doc = BuildInfo(instrument);
        // JSON is gathered and printed once at the end. Text is printed per file, with a blank
        // line between descriptions, and flushed at once.
        if (json) {
            all.push_back(doc);
            continue;
        }
        if (!first)
            std::fputs("\n", stdout);
        first = false;
        std::fputs(RenderInfoText(doc).c_str(), stdout);
        std::fflush(stdout);
    }
    if (json && !all.empty())
        std::fputs(DumpJson(args.operands.size() == 1 ? all.front() : all).c_str(), stdout);
    return result;
}

} // namespace VektoraCli
