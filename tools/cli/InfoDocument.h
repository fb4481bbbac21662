// What `vektora-cli info` tells about a sample file, built once as a JSON
// document (printed as is with --json) and rendered as text from that same
// document, so that both forms always carry the same facts.
//
// Units: levels in dB, detunes in cents, boundaries and lengths in frames
// (sample rate x seconds; a stereo frame holds two samples), loop decay in
// seconds. Per-key levels and detunes are listed only for keys where either is
// not zero. Texts that are not valid UTF-8 (category texts, program names are
// stored as bytes) get replacement characters when printed. Control
// characters in texts never reach the terminal raw: the text form shows them
// as \xNN (\x1b), the JSON form as \uNNNN (C0, DEL and C1 alike).
//
// Threads: pure functions.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "cli/DecodedInstrument.h"

namespace VektoraCli {

nlohmann::ordered_json BuildInfo(const SDecodedInstrument& instrument);

// The document as printed by --json (indented, UTF-8, ends with a newline).
std::string DumpJson(const nlohmann::ordered_json& document);

// The document as readable text (ends with a newline).
std::string RenderInfoText(const nlohmann::ordered_json& document);

// "C4" for key 60.
std::string KeyName(int key);

} // namespace VektoraCli
