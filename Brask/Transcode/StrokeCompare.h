// The comparison behind the verification of a conversion's result (see
// Verifier.h): does a converted stroke play exactly the source stroke's
// samples? The encoder may scale a stroke down by
// a power of two (its shift, when the peak does not fit the target depth or
// the depth had to be lowered), may lengthen a short segment with samples of
// the stroke's own timeline, and may repeat a loop whole to pad it; none of
// that changes what is heard. So the comparison is made on the playback
// timeline: the samples from the start up to the loop end, then the loop
// forever. A one-shot has a loop too: the decoder gives it a short one at its
// end. Looped strokes must agree on that whole timeline; a converted one-shot
// must be at least as long as its source and follow the source's timeline to
// its own end (the encoder lengthens a segment that is too short for the
// target with samples of that timeline).
//
// A source whose decoded samples do not continue past a loop end the way the
// loop wraps (only a damaged file) is coded by the encoder from those samples;
// the result then differs from the source's playback, and that is reported.
//
// Besides the samples: channel count, sample rate, root key, the loop flag and
// the second start must be equal, a looped result's loop must be a whole
// number of the source's loops and a one-shot result at least as long as its
// source; and the result must hold what it plays: boundaries on whole frames,
// every sample up to its loop end (a source's missing samples read as
// silence, a result's fail it).
//
// Threads: pure functions.
#pragma once

#include <vector>

#include <wx/string.h>

#include "Brask/Codec/Attributes.h"
#include "Brask/Codec/SmpStream.h"

namespace Brask {
namespace Transcode {

// The shifts the encoder may have applied to a stroke decoded from a source
// (0 first): normalised by bit depth or by peak, at each target depth it may
// try, from the nominal 14 bits down to the minimum 12.
std::vector<int> CandidateShifts(const Brask::Codec::CSmpStream& source);

// Empty when the result plays the source (after one of the candidate shifts);
// otherwise a text naming the first difference found.
wxString CompareStroke(const Brask::Codec::SStrokeAttributes& srcAttr, const Brask::Codec::CSmpStream& src,
                       const Brask::Codec::SStrokeAttributes& resAttr, const Brask::Codec::CSmpStream& res);

} // namespace Transcode
} // namespace Brask
