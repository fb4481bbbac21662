// Musical test signals for the codec benchmarks: decaying harmonic tones with
// a little noise, 16-bit, mono or stereo, looped or one-shot.
#pragma once

#include "Brask/Codec/SmpStream.h"

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace VektoraBench {

struct STone {
    int frames = 441000; // 10 s at 44.1 kHz
    int channels = 1;
    bool loop = false; // loop over the last quarter
    double frequency = 220.0;
    unsigned seed = 1;
};

// Fills a stream with a tone (16-bit values) and its attributes.
inline void MakeTone(const STone& tone, Brask::Codec::CSmpStreamMemory& out)
{
    std::mt19937 rng(tone.seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    const double rate = 44100.0;
    std::vector<int> v(static_cast<size_t>(tone.frames) * tone.channels);
    int peak = 0;
    for (int i = 0; i < tone.frames; ++i) {
        const double t = i / rate;
        // A loop needs a steady tail; a one-shot decays.
        const double env = tone.loop ? (0.6 + 0.4 * std::exp(-t * 2.0)) : std::exp(-t * 0.8);
        for (int ch = 0; ch < tone.channels; ++ch) {
            double x = 0.0;
            for (int h = 1; h <= 6; ++h)
                x += std::sin(2.0 * M_PI * tone.frequency * h * t + 0.3 * h + ch * 0.5) / (h * h);
            x = x * env * 0.6 + noise(rng) * 0.0005;
            const int s = static_cast<int>(std::lround(std::max(-1.0, std::min(1.0, x)) * 32767.0));
            v[static_cast<size_t>(i) * tone.channels + ch] = s;
            if (std::abs(s) > std::abs(peak))
                peak = s;
        }
    }
    out.Write(v.data(), static_cast<unsigned>(v.size()));
    Brask::Codec::SSmpAttributes a;
    a.sampleRate = 44100;
    a.channelCnt = tone.channels;
    a.srcBitDepth = 16;
    a.srcPeak = peak;
    const int n = static_cast<int>(v.size());
    a.loopEnd = n;
    a.loopBegin = tone.loop ? (n - (tone.frames / 4) * tone.channels) : n;
    out.SetAttributes(a);
}

} // namespace VektoraBench
