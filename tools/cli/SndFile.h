// libsndfile, loaded when a command first opens a WAV file instead of at every
// start of the program. A conversion never reads or writes WAV files, and the
// library with the codec libraries it brings cost every run about 4 ms of
// start-up and 2.6 MB of resident memory.
//
// The functions are those of the library by the same names. Open loads the
// library (once, thread-safe); the others take only what Open returned.
#pragma once

#include <sndfile.h>

#include <string>

namespace VektoraCli {
namespace SndFile {

// sf_open_fd. Null when the file cannot be opened or the library cannot be
// loaded; either way the descriptor is closed when closeDescriptor is set.
SNDFILE* Open(int descriptor, int mode, SF_INFO* info, int closeDescriptor);
// Why the last Open failed: libsndfile's text, or why it could not be loaded.
std::string OpenError();

int Close(SNDFILE* file);
int Command(SNDFILE* file, int command, void* data, int size);
sf_count_t ReadFramesShort(SNDFILE* file, short* frames, sf_count_t count);
sf_count_t ReadFramesDouble(SNDFILE* file, double* frames, sf_count_t count);
sf_count_t WriteInt(SNDFILE* file, const int* samples, sf_count_t count);
std::string Error(SNDFILE* file);

struct SCloser {
    void operator()(SNDFILE* file) const { Close(file); }
};

} // namespace SndFile
} // namespace VektoraCli
