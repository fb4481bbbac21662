// The SFZ part of `vektora-cli demo`: the demo organ's three strokes as WAV
// files (root key in the sampler chunk, no loop) and a small SFZ file that
// maps them onto key ranges and gives their loops, so that `import` can be
// tried on files the program makes itself:
//
//   DIR/sfz/Demo_Organ_Sfz.sfz
//   DIR/sfz/samples/organ_c3.wav, organ_c4.wav, organ_c5.wav
//
// Threads: one call at a time (the WAVs are written on the calling thread).
#pragma once

#include <vector>

#include <wx/string.h>

namespace VektoraCli {

// Writes the files into the folder `sfz` below dir and appends their paths
// to `written` (the SFZ file last). Empty on success; otherwise
// "PATH: reason".
wxString WriteDemoSfz(const wxString& dir, std::vector<wxString>& written);

} // namespace VektoraCli
