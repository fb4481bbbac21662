/*
 * Helpers that build input files for the import tests through libsndfile. WriteTestWav turns an
 * SWavShape into a WAV with a generated signal, adding a sampler (instrument) chunk and a cue
 * chunk only when the shape asks for them. WriteText writes arbitrary bytes such as SFZ text, and
 * ReadWavShorts reads a WAV back as interleaved 16-bit samples. When libsndfile cannot open a
 * file, the open throws std::runtime_error carrying the path and the library's message. Chunks are
 * set by sf_command after the file is opened for writing and before any frames are written.
 */
#include "ImportTestSupport.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>

#include <sndfile.h>

namespace VektoraCliTest {

double TestTone(int frame, int channel)
{
    // Amplitude 0.25 with a step of 0.05 radians per frame times (channel + 1), so channel 1 runs
    // at twice channel 0's rate; frame 10 on channel 0 gives 0.25 * sin(0.5), about 0.12.
    return 0.25 * std::sin(0.05 * frame * (channel + 1));
}

void WriteTestWav(const std::string& path, const SWavShape& shape)
{
    // Zeroed first; for writing, libsndfile takes only samplerate, channels and format from it.
    SF_INFO info;
    std::memset(&info, 0, sizeof info);
    info.samplerate = shape.rate;
    info.channels = shape.channels;
    // The shape's subtype is ORed with the WAV major format; the default in the header is 16-bit
    // PCM.
    info.format = SF_FORMAT_WAV | shape.subtype;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // With no handle, sf_strerror(nullptr) reports the error of the failed open.
    if (!file)
        throw std::runtime_error(path + ": " + sf_strerror(nullptr));
    // A sampler chunk is written only for a root key or a loop; with a loop alone, the base note
    // is 60.
    if (shape.rootKey >= 0 || shape.loopMode != 0) {
        SF_INSTRUMENT inst;
        std::memset(&inst, 0, sizeof inst);
        inst.gain = 1;
        inst.basenote = static_cast<char>(shape.rootKey >= 0 ? shape.rootKey : 60);
        // The low key and low velocity stay 0 from the memset, so the ranges cover 0..127.
        inst.key_hi = inst.velocity_hi = 127;
        if (shape.loopMode != 0) {
            inst.loop_count = 1;
            inst.loops[0].mode = shape.loopMode;
            inst.loops[0].start = static_cast<uint32_t>(shape.loopBegin);
            inst.loops[0].end = static_cast<uint32_t>(shape.loopEnd);
        }
        sf_command(file, SFC_SET_INSTRUMENT, &inst, sizeof inst);
    }
    if (!shape.cues.empty()) {
        std::unique_ptr<SF_CUES> cues(new SF_CUES);
        std::memset(cues.get(), 0, sizeof *cues);
        cues->cue_count = static_cast<uint32_t>(shape.cues.size());
        for (size_t i = 0; i < shape.cues.size(); ++i) {
            // Cue IDs start at 1, and both position and sample offset are the frame given in the
            // shape.
            cues->cue_points[i].indx = static_cast<int32_t>(i + 1);
            cues->cue_points[i].position = static_cast<uint32_t>(shape.cues[i]);
            std::memcpy(&cues->cue_points[i].fcc_chunk, "data", 4);
            cues->cue_points[i].sample_offset = static_cast<uint32_t>(shape.cues[i]);
        }
        sf_command(file, SFC_SET_CUE, cues.get(), sizeof *cues);
    }
    // A shape without a value function gets TestTone.
    const auto value = shape.value ? shape.value : TestTone;
    // Frames are interleaved at i * channels + c; with 2 channels, frame 3 of channel 1 sits at
    // index 7.
    std::vector<double> frames(static_cast<size_t>(shape.frames * shape.channels));
    for (int i = 0; i < shape.frames; ++i)
        for (int c = 0; c < shape.channels; ++c)
            frames[static_cast<size_t>(i * shape.channels + c)] = value(i, c);
    // With clipping on, values beyond ±1 are clamped to full scale rather than wrapping in integer
    // subtypes.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    sf_writef_double(file, frames.data(), shape.frames);
    sf_close(file);
}

void WriteText(const std::string& path, const std::string& text)
{
    // Binary mode writes the text byte for byte, with no newline translation.
    std::ofstream out(path, std::ios::binary);
    out << text;
    // The stream is tested after the write, so a failure to open or to write both throw.
    if (!out)
        throw std::runtime_error(path + ": cannot be written");
}

std::vector<short> ReadWavShorts(const std::string& path)
{
    SF_INFO info;
    std::memset(&info, 0, sizeof info);
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        throw std::runtime_error(path + ": " + sf_strerror(nullptr));
    // The buffer holds frames * channels samples, and sf_readf_short converts from whatever
    // subtype the file uses.
    std::vector<short> samples(static_cast<size_t>(info.frames * info.channels));
    sf_readf_short(file, samples.data(), info.frames);
    sf_close(file);
    return samples;
}

} // namespace VektoraCliTest
