// Turns the instruments of a SoundFont 2 bank into instruments of the legacy
// formats 1 and 2, in memory, ready for the instrument writer: one stroke per
// distinct sample an instrument plays (a stereo pair becomes one stereo
// stroke), one zone per stroke at the sample's root key. The samples keep
// their 16-bit values; a looped sample ends at its loop's end, since a
// stroke's loop end is also its end.
//
// Threads: pure functions; the result belongs to the caller.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <wx/string.h>

#include "Brask/Codec/Attributes.h"
#include "Brask/Codec/SmpCodec.h"
#include "Brask/Codec/SmpStream.h"
#include "sf2/Sf2File.h"

namespace Sf2 {

struct SVsmpStroke {
    Brask::Codec::SStrokeAttributes attributes;
    std::unique_ptr<Brask::Codec::CSmpStreamMemory> samples;
};

struct SVsmpInstrument {
    wxString fileName; // with the .vsmp extension
    Brask::Codec::SCodec codec;
    std::unique_ptr<Brask::Codec::CAttributes> attributes;
    std::vector<SVsmpStroke> strokes; // ids 1, 2, ... in this order
    uint64_t sampleCount = 0;         // all channels
};

// A stroke map holds one zone per stroke; the map's zone count is one byte.
constexpr size_t kMaxStrokes = 128;

// The SoundFont instrument `index` of the bank as an instrument of `format`
// (1 or 2), its names made from `number` and the instrument's name. Samples
// that are silent, shorter than 16 frames, longer than 2^26 frames or faster
// than 65535 Hz (the stroke's rate field) are left out. False when no stroke remains.
bool MakeInstrument(const SBank& bank, size_t index, int format, unsigned number, SVsmpInstrument& out);

} // namespace Sf2
