// The output check: every result of a batch, verified or not, is parsed again
// from its bytes exactly as they were written to its part file (the file is
// not read back) before it replaces anything, and its map must account for
// exactly the strokes written in it. A format-3 player reaches a stroke
// only through a zone of the map, so a stroke section that no zone lists is
// lost to the player, and a zone naming a stroke that is not written plays
// nothing; both fail the file. The source's strokes must all be written too.
//
// This is cheaper than the verifier (Verifier.h): it parses the container with
// its check values proven, the descriptive sections and the stroke section
// headers, and decodes no audio. Zones are taken as the map has them; the
// check never regroups strokes.
//
// Threads: pure functions over their arguments.
#pragma once

#include "Brask/Codec/Attributes.h"
#include "Brask/Transcode/Transcode.h"

#include <cstdint>
#include <vector>

#include <wx/string.h>

namespace Brask {
namespace Transcode {

// Empty when the zones of the map list every written stroke once and name no
// other; otherwise the first fault ("stroke 7 is written but no zone of the
// map lists it", "the map lists stroke 9, which is not written", ...).
// writtenIds: the ids of the stroke sections in the order they are written.
wxString CheckOutput(const Codec::CAttributes& attributes, const std::vector<uint32_t>& writtenIds);

// The same for a complete result (its bytes as written), with its source's
// strokes: each of them must be written as well. Empty when the result passes.
wxString CheckOutput(const SWrittenResult& result);

} // namespace Transcode
} // namespace Brask
