// One sample file read completely into memory: its container header, the codec
// identity the probe found, the instrument attributes and every stroke's
// attributes and decoded samples (in the order of the map's stroke list).
// Filled by the instrument reader, used by info and export-wav.
//
// Threads: belongs to the thread that read it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <wx/string.h>

#include "Brask/Codec/Attributes.h"
#include "Brask/Codec/SmpCodec.h"
#include "Brask/Codec/SmpStream.h"
#include "Brask/Codec/Util/InstrumentIO.h"

namespace VektoraCli {

// The outer BIN container's header, as stored.
struct SContainerHeader {
    uint32_t headerVersion = 0;
    std::string type;     // four characters, e.g. "vsmp"
    uint32_t version = 0; // content version (300 + revision for format 3)
    uint16_t bank = 0;
    int16_t entry = 0;
    uint32_t category = 0; // category code; 0xFFFFFFFF: none
    uint64_t payloadSize = 0;
};

// The instrument (codec identity, attributes, strokes in the order of the
// map's stroke list) with the file it came from.
using SDecodedStroke = Brask::Codec::Util::SStroke;

struct SDecodedInstrument : Brask::Codec::Util::SInstrument {
    wxString path;
    SContainerHeader container;
};

} // namespace VektoraCli
