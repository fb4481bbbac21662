// Verification of a conversion's result: the complete result is decoded again
// from its bytes exactly as they were written to its part file (the file is
// not read back), before it replaces anything, and every stroke is compared
// with the source's decoded stroke along its playback timeline
// (StrokeCompare.h). Every conversion has it as its result check
// (GetVerifyingCheck) unless a program switches it off:
//
//   parameters.check = nullptr;
//
// A difference rejects the result: the file fails with "Verify error: " and the
// difference, the result is removed, and an earlier result stays as it was.
//
// The source's strokes are the ones the conversion decoded and encoded, held
// in memory; the source is not read again.
//
// Threads: any one thread (a conversion runs it in its end job, on a worker);
// the strokes are decoded and compared on idle workers of the process's pool
// as well.
#pragma once

#include "Brask/Codec/Util/DecodeMultiThreaded.h"
#include "Brask/Codec/Util/InstrumentIO.h"
#include "Brask/Transcode/Transcode.h"

#include <wx/string.h>

#include <functional>

namespace Brask {
namespace Transcode {

// Empty when the result strokes play the source strokes, in the same order;
// otherwise the first difference ("stroke 3: frame 120, channel 1 is 5, the
// source has 4", "2 strokes, the source has 3", ...).
wxString CompareStrokes(const Codec::Util::CStrokeIOVector& source, const Codec::Util::CStrokeIOVector& result);

// Decodes the written result (the bytes written to its file) and compares it
// with the strokes it was made from: empty when it plays them; otherwise the
// reason (a decode failure's text, or the first difference). The strokes are
// decoded and compared one by one, each freed once compared, so the decoded
// result is never held whole. inspect, when given, sees each decoded stroke
// with its index before it is compared, possibly on a worker (tests change one
// there to prove a difference is caught).
wxString VerifyResult(const SWrittenResult& result, const Codec::Util::CStrokeSink& inspect = nullptr);

} // namespace Transcode
} // namespace Brask
