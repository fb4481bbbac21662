// Reads a sample file completely with the core's instrument reader
// (InstrumentIO.h), the way the conversion does, and keeps the container's
// header for the description. Failures carry the decode driver's own texts
// ("Unable to open input file", "File format not recognized", "Decode
// failed", ...).
//
// The strokes are decoded one after another on the calling thread, so no
// event loop is needed; the reader may run beside a conversion.
#pragma once

#include <wx/string.h>

#include "cli/DecodedInstrument.h"

namespace VektoraCli {

// True with `out` filled; false with the reason in `error`.
bool ReadInstrument(const wxString& path, SDecodedInstrument& out, wxString& error);

} // namespace VektoraCli
