// Writes an instrument held in memory (attributes plus each stroke's
// attributes and samples) as a sample file of a given format, with the core's
// instrument writer (InstrumentIO.h) and the conversion's encoder options: the
// codec's encoder builds the section stream, the BIN container writes it with
// its header (type "vsmp", the format's content version, the category code)
// and check values. Used by `demo`, which makes sources of formats 1 and 2.
//
// The strokes are encoded one after another on the calling thread.
#pragma once

#include <utility>
#include <vector>

#include <wx/string.h>

#include "Brask/Codec/Attributes.h"
#include "Brask/Codec/SmpCodec.h"
#include "Brask/Codec/SmpStream.h"

namespace VektoraCli {

using StrokeRef = std::pair<const Brask::Codec::SStrokeAttributes*, const Brask::Codec::CSmpStream*>;

// Empty on success; otherwise why the file could not be written (nothing of
// it stays on the disk then).
wxString WriteInstrumentFile(const wxString& path, const Brask::Codec::SCodec& codec,
                             const Brask::Codec::CAttributes& attributes, const std::vector<StrokeRef>& strokes);

} // namespace VektoraCli
