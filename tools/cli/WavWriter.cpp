/*
 * Writes one decoded stroke as a PCM WAV through libsndfile. WriteStrokeWav checks the channel
 * count and rate, then picks the sample width with WavBitsFor. It opens the file on the descriptor
 * that WriteFileSafely hands it, and WriteContents fills it. WriteContents sets the sampler chunk
 * and an optional cue before the first sample write, then streams the interleaved values in
 * blocks. FramesOf and FrameOf turn the stream's interleaved sample positions into frame numbers
 * clipped to the written length. WavFileName builds the per-stroke output name.
 */
#include "cli/WavWriter.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "cli/CliCommon.h"
#include "cli/SndFile.h"

namespace VektoraCli {

using Brask::Codec::CSmpInput;
using Brask::Codec::CSmpStream;
using Brask::Codec::SStrokeAttributes;

namespace {

// Samples the WAV holds: up to the loop end, never past the stream, in whole frames.
unsigned FramesOf(const CSmpStream& samples)
{
    const int channels = samples.GetChannelCnt();
    if (channels <= 0)
        return 0;
    // The end position is clamped into the stream and divided down to whole frames. For example, a
    // stereo end of 1001 gives 500 frames, and the odd value is dropped.
    const int64_t end = std::clamp<int64_t>(samples.GetEnd(), 0, samples.GetLength());
    return static_cast<unsigned>(end / channels);
}

// Turns an interleaved sample position into a frame, with 0 for no position, clipped so no marker
// lies past the written data. For example, boundary 300 with 2 channels and 100 frames gives
// min(150, 100) = 100.
uint32_t FrameOf(int boundary, int channels, unsigned frames)
{
    if (boundary <= 0 || channels <= 0)
        return 0;
    return std::min<uint32_t>(static_cast<uint32_t>(boundary / channels), frames);
}

wxString WriteContents(SNDFILE* file, const SStrokeAttributes& attr, const CSmpStream& samples, int bits);

} // namespace

int WavBitsFor(const CSmpStream& samples)
{
    // For a stream with no channels FramesOf returns 0, so count is 0 and the result is 16.
    const int channels = std::max(samples.GetChannelCnt(), 1);
    const unsigned count = FramesOf(samples) * static_cast<unsigned>(channels);
    int width = 1;
    for (unsigned i = 0; i < count; ++i)
        width = std::max(width, CSmpInput::S_Width(samples[i]));
    // Rounds the widest value up to a PCM width. A widest value of 14 bits gives 16, 20 gives 24,
    // and 25 gives 32.
    return width <= 16 ? 16 : width <= 24 ? 24 : 32;
}

wxString WriteStrokeWav(const wxString& path, const SStrokeAttributes& attr, const CSmpStream& samples)
{
    const int channels = samples.GetChannelCnt();
    if (channels < 1 || channels > 2)
        return wxString::Format("the stroke has %d channels", channels);
    if (samples.GetSampleRate() <= 0)
        return wxString::Format("the stroke has a sample rate of %d Hz", samples.GetSampleRate());

    const int bits = WavBitsFor(samples);
    SF_INFO info;
    std::memset(&info, 0, sizeof info);
    info.samplerate = samples.GetSampleRate();
    info.channels = channels;
    // This width must match `bits`, which WriteContents uses for its shift.
    info.format = SF_FORMAT_WAV | (bits == 16 ? SF_FORMAT_PCM_16 : bits == 24 ? SF_FORMAT_PCM_24 : SF_FORMAT_PCM_32);

    // Through a part file: no half-written WAV stays behind, and a file or
    // link already at the name is replaced whole or not at all.
    return WriteFileSafely(path, [&](int descriptor) -> wxString {
        std::unique_ptr<SNDFILE, SndFile::SCloser> file(SndFile::Open(descriptor, SFM_WRITE, &info, SF_FALSE));
        if (!file)
            return wxString::FromUTF8(SndFile::OpenError());
        const wxString error = WriteContents(file.get(), attr, samples, bits);
        // release() hands ownership to Close so the closer does not close the handle a second
        // time. A close failure is reported only when nothing failed before it.
        if (SndFile::Close(file.release()) != 0 && error.empty())
            return "the file could not be completed";
        return error;
    });
}

namespace {

wxString WriteContents(SNDFILE* file, const SStrokeAttributes& attr, const CSmpStream& samples, int bits)
{
    const int channels = samples.GetChannelCnt();
    const unsigned frames = FramesOf(samples);

    // The chunks go into the header, which the first write puts out.
    SF_INSTRUMENT inst;
    std::memset(&inst, 0, sizeof inst);
    inst.gain = 1;
    // basenote is a char, so the key is clamped to the MIDI range first.
    inst.basenote = static_cast<char>(std::clamp(attr.GetRootKey(), 0, 127));
    inst.velocity_lo = 1;
    inst.velocity_hi = 127;
    inst.key_lo = 0;
    inst.key_hi = 127;
    const uint32_t loopBegin = FrameOf(samples.GetLoopBegin(), channels, frames);
    const uint32_t loopEnd = FrameOf(samples.GetLoopEnd(), channels, frames);
    // A loop is written only when it is still non-empty after clipping. A one-shot, whose loop
    // begin equals its end, gets none.
    if (attr.IsLoop() && loopEnd > loopBegin) {
        inst.loop_count = 1;
        inst.loops[0].mode = SF_LOOP_FORWARD;
        inst.loops[0].start = loopBegin;
        inst.loops[0].end = loopEnd;
        inst.loops[0].count = 0; // endless
    }
    if (SndFile::Command(file, SFC_SET_INSTRUMENT, &inst, sizeof inst) != SF_TRUE)
        return "the sampler chunk could not be written";

    const uint32_t secondStart = FrameOf(samples.GetSecondStart(), channels, frames);
    // A position of 0 means the stroke has no second start.
    if (secondStart > 0) {
        SF_CUES cues;
        std::memset(&cues, 0, sizeof cues);
        cues.cue_count = 1;
        cues.cue_points[0].indx = 1;
        cues.cue_points[0].position = secondStart;
        std::memcpy(&cues.cue_points[0].fcc_chunk, "data", 4);
        cues.cue_points[0].sample_offset = secondStart;
        // Copying at most size - 1 bytes keeps the zero byte left by the memset, so the name stays
        // terminated.
        std::strncpy(cues.cue_points[0].name, "second start", sizeof cues.cue_points[0].name - 1);
        SndFile::Command(file, SFC_SET_CUE, &cues, sizeof cues); // a marker only: no failure if unsupported
    }

    // libsndfile takes integers at full 32-bit scale.
    const int up = 32 - bits;
    const size_t count = size_t(frames) * size_t(channels);
    // The buffer is capped at 65536 values. A count of 0 gives an empty buffer, and the loop below
    // does not run.
    std::vector<int> buffer(std::min<size_t>(count, 65536));
    for (size_t done = 0; done < count;) {
        const size_t n = std::min(buffer.size(), count - done);
        for (size_t i = 0; i < n; ++i)
            buffer[i] = static_cast<int>(static_cast<uint32_t>(samples[static_cast<unsigned>(done + i)]) << up);
        // A short write ends the file with libsndfile's error text, and the caller still closes
        // the handle.
        if (SndFile::WriteInt(file, buffer.data(), static_cast<sf_count_t>(n)) != static_cast<sf_count_t>(n))
            return wxString::FromUTF8(SndFile::Error(file));
        done += n;
    }
    return wxString();
}

} // namespace

wxString WavFileName(const wxString& base, unsigned index, unsigned count, const SStrokeAttributes& attr)
{
    // The index field is as wide as the decimal count, and at least 2 digits. For example, base
    // "Piano", index 4, count 150, id 7 and key 60 give "Piano_005_id7_key60.wav".
    const int digits = std::max(2, static_cast<int>(wxString::Format("%u", count).length()));
    // A stroke id is an unsigned 32-bit value (the model keeps it in an int).
    const unsigned id = static_cast<uint32_t>(attr.GetID());
    return wxString::Format("%s_%0*u_id%u_key%d.wav", base, digits, index + 1, id, attr.GetRootKey());
}

} // namespace VektoraCli
