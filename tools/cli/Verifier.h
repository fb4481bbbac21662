// The verification behind `convert` (on unless --no-verify): after a file is
// written, the result is read again and every stroke is compared with the
// source's decoded stroke (see StrokeCompare.h). A failure text starts with
// "Verify error: ", like the conversion's own "Decode error: " and
// "Encode error: " texts.
//
// Test hook: when the environment variable VEKTORA_TEST_CORRUPT_RESULT names a
// result's file name (for example "Grand.vsmp3"), one decoded sample of that
// result is changed in memory before the comparison, so that the end-to-end
// tests can prove a difference is caught.
//
// Threads: the program's main thread, while no stroke is being decoded or
// encoded (the conversion asks once its jobs have ended).
#pragma once

#include <wx/string.h>

#include "cli/DecodedInstrument.h"

namespace VektoraCli {

// Empty when the result in the file `written` plays exactly what `source`
// holds; `target` is the name the result is meant to have (for the test hook).
wxString VerifyConversion(const wxString& source, const wxString& written, const wxString& target);

// The comparison of two instruments read into memory (stroke by stroke).
wxString CompareInstruments(const SDecodedInstrument& source, const SDecodedInstrument& result);

} // namespace VektoraCli
