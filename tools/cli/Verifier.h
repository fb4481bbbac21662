// Verification for the command line's tools, on files by name: the core's
// verifier (Brask/Transcode/Verifier.h) compares strokes; `convert` switches
// it on in its batch parameters, where it sees each result before the result
// replaces anything. A failure text starts with "Verify error: ", like the
// conversion's own "Decode error: " and "Encode error: " texts.
//
// Threads: the program's main thread.
#pragma once

#include <wx/string.h>

#include "cli/DecodedInstrument.h"

namespace VektoraCli {

// Empty when the result in the file `written` plays exactly what `source`
// holds; otherwise "Verify error: " and the reason. `target` is the name the
// result is meant to have.
wxString VerifyConversion(const wxString& source, const wxString& written, const wxString& target);

// The comparison of two instruments read into memory (stroke by stroke).
wxString CompareInstruments(const SDecodedInstrument& source, const SDecodedInstrument& result);

} // namespace VektoraCli
