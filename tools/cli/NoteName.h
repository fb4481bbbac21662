// MIDI keys written as text, the way sample files and SFZ files name them:
// a number 0 to 127, or a note name: a letter A to G (either case), an
// optional sharp '#' or flat 'b', and an octave from -1 to 9, middle C being
// C4 = 60 (the naming `info` prints). Also the root key hidden in a sample's
// file name (Piano_C4.wav, Piano_60.wav, Piano-F#3.wav).
//
// Threads: pure functions.
#pragma once

#include <string>

namespace VektoraCli {

// A key given as a number or a note name; false when the text is neither or
// the key lies outside 0..127.
bool ParseKey(const std::string& text, int& key);

// A note name only (no plain numbers); false otherwise.
bool ParseNoteName(const std::string& text, int& key);

// The root key a file name carries (without folder; the extension is ignored),
// or -1. The name is cut into words at '_', '-', '.' and blanks; the last word
// that is a note name counts, or a plain number 0 to 127 when it is the last
// word and not zero-padded (a number elsewhere, or "01", is more likely a take
// or a velocity). "C-1" keeps its minus sign.
int RootKeyFromFileName(const std::string& fileName);

} // namespace VektoraCli
