// Reads a sample file completely, the way the conversion does: the BIN
// container opened with its check values verified and its whole payload taken
// into memory, the codec probed, every section read by the codec's decoder and
// every stroke decoded, then the decoder's end step (legacy zones or the meta
// record). Failures carry the decode driver's own texts ("Unable to open input
// file", "File format not recognized", "Decode failed", ...).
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
