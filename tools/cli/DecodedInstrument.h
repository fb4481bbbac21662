// One sample file read completely into memory: its container header, the codec
// identity the probe found, the instrument attributes and every stroke's
// attributes and decoded samples (in the order of the map's stroke list).
// Filled by the instrument reader, used by info, export-wav and the
// verification of converted files.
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

struct SDecodedStroke {
    std::unique_ptr<Brask::Codec::SStrokeAttributes> attributes;
    std::unique_ptr<Brask::Codec::CSmpStream> samples;
};

struct SDecodedInstrument {
    wxString path;
    SContainerHeader container;
    Brask::Codec::SCodec codec;
    Brask::Codec::CAttributes attributes;
    std::vector<SDecodedStroke> strokes;
};

} // namespace VektoraCli
