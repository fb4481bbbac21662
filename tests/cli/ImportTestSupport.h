// Sound files and SFZ files made by the import tests: WAVs written through
// libsndfile with the chunks a test needs, and text files.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace VektoraCliTest {

struct SWavShape {
    int channels = 1;
    int rate = 44100;
    int subtype = 0x0002; // SF_FORMAT_PCM_16
    int frames = 2000;
    // Sample value at full scale [-1, 1] for frame i, channel c.
    std::function<double(int frame, int channel)> value;
    int rootKey = -1;      // unity note of a sampler chunk; -1 without one
    int loopMode = 0;      // SF_LOOP_FORWARD etc.; 0 without a loop
    int loopBegin = 0;     // frames
    int loopEnd = 0;       // exclusive
    std::vector<int> cues; // frames
};

// A quiet sine (about -12 dBFS), distinct per channel.
double TestTone(int frame, int channel);

// Writes the WAV; throws std::runtime_error when libsndfile cannot.
void WriteTestWav(const std::string& path, const SWavShape& shape);

void WriteText(const std::string& path, const std::string& text);

// The 16-bit samples libsndfile reads back from a WAV (interleaved).
std::vector<short> ReadWavShorts(const std::string& path);

} // namespace VektoraCliTest
