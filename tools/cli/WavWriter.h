// One decoded stroke as a WAV file, written through libsndfile, so that it can
// be auditioned and checked in any audio editor.
//
// The sample values are written unchanged (no scaling): as 16-bit PCM when
// every value fits 16 bits (the usual case; decoded strokes carry 14-bit
// values), else 24- or 32-bit PCM. The stroke ends at its loop end; the frames
// a decoder keeps after it are not written. The sampler chunk carries the root
// key and, for a looped stroke, the loop (libsndfile's loop end is exclusive
// and stored inclusive, as the chunk defines it); a second start becomes a cue
// point.
//
// Threads: one call per file; no shared state.
#pragma once

#include <wx/string.h>

#include "Brask/Codec/Attributes.h"
#include "Brask/Codec/SmpStream.h"

namespace VektoraCli {

// Bits per sample of the WAV that holds every value of the stroke: 16, 24 or 32.
int WavBitsFor(const Brask::Codec::CSmpStream& samples);

// Writes the stroke; empty on success, otherwise the reason it failed.
wxString WriteStrokeWav(const wxString& path, const Brask::Codec::SStrokeAttributes& attr,
                        const Brask::Codec::CSmpStream& samples);

// The file name of stroke `index` (0-based, of `count`) of the instrument file
// `base` (its name without folder and extension): BASE_NN_idID_keyKEY.wav.
wxString WavFileName(const wxString& base, unsigned index, unsigned count, const Brask::Codec::SStrokeAttributes& attr);

} // namespace VektoraCli
