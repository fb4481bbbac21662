// The demo set of `vektora-cli demo`: a few small instruments of formats 1 and
// 2 with synthesised, musical-sounding strokes (a soft piano, a string
// ensemble, a drawbar organ and a small drum kit; mono and stereo, looped and
// one-shot, one stroke with a second start), so that a newcomer can try the
// converter without owning sample files.
//
// Every sample is a 14-bit value (the depth the decoder produces), and every
// loop is seamless: each looped tone is a sum of partials that all complete
// whole cycles within the loop, and its envelope is flat there. Format 1 keeps
// its names and revision in the file name (parts separated by underscores,
// the version after a blank), format 2 in its common section.
//
// Threads: pure functions; the result belongs to the caller.
#pragma once

#include <memory>
#include <vector>

#include <wx/string.h>

#include "Brask/Codec/Attributes.h"
#include "Brask/Codec/SmpCodec.h"
#include "Brask/Codec/SmpStream.h"

namespace VektoraCli {

struct SSynthStroke {
    Brask::Codec::SStrokeAttributes attributes;
    std::unique_ptr<Brask::Codec::CSmpStreamMemory> samples;
};

struct SSynthInstrument {
    wxString fileName; // with the .vsmp extension
    Brask::Codec::SCodec codec;
    std::unique_ptr<Brask::Codec::CAttributes> attributes;
    std::vector<SSynthStroke> strokes; // in the order of the map's stroke list
};

constexpr int kDemoSampleRate = 44100;
constexpr int kDemoBitDepth = 14;

std::vector<SSynthInstrument> MakeDemoInstruments();

} // namespace VektoraCli
