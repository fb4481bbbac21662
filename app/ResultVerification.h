// The window's conversions verify every result the way `vektora-cli convert`
// does: the controller's batch gets the pipeline's verifier as its result
// check, so each complete result (still in its part file) is decoded again
// from the bytes written to it and every stroke is compared with the strokes
// it was made from before it replaces anything. A result that does not play
// its source fails the file ("Verify error: ..." in the status line), is removed, the batch stops there,
// and an earlier result of the same name stays as it was. So a drop on the
// window never reports a file as converted whose result differs from its
// source.
//
// This is the one place the window turns verification on.
//
// Threads: GUI thread; the check runs inside a file's conversion end, when no
// stroke job runs.
#pragma once

#include <functional>

#include "Brask/Codec/Util/InstrumentIO.h"

class CTranscode;

// inspect, when given, sees each decoded stroke of a result, with its index,
// before the comparison (tests change one there to prove that a difference
// fails the file).
void EnableResultVerification(CTranscode& controller, const Brask::Codec::Util::CStrokeSink& inspect = nullptr);
