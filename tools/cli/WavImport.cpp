/*
 * Imports one sound file: ReadWav opens it as a regular file, hands a duplicate descriptor to
 * libsndfile, and refuses unsupported channel counts, rates and lengths. ReadChunks then takes the
 * root key, the first forward loop and a single cue from the file's chunks. ReadSamples fills the
 * 16-bit samples, either directly or through dithered reduction. The loop is checked against the
 * frame count only after everything has been read.
 */
#include "cli/WavImport.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include <unistd.h>

#include "Brask/FileSystem/FileSystem.h"
#include "cli/SndFile.h"

namespace VektoraCli {

namespace {

// The name of a data format that needs --reduce; empty for one that is taken as
// it is or not at all.
std::string WideFormatName(int subtype)
{
    // Called only after 8- and 16-bit PCM are handled, so an empty name means the format is
    // refused outright.
    switch (subtype) {
    case SF_FORMAT_PCM_24: return "24-bit PCM";
    case SF_FORMAT_PCM_32: return "32-bit PCM";
    case SF_FORMAT_FLOAT: return "32-bit floating-point";
    case SF_FORMAT_DOUBLE: return "64-bit floating-point";
    default: return std::string();
    }
}

// Uniform values in [0, 1) from a fixed seed: the dither is the same on every run.
class CDitherNoise {
public:
    double Next()
    {
        // Three shift-and-xor steps on a 64-bit state; the nonzero seed keeps the state from ever
        // reaching zero.
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        // The top 53 bits divided by 2^53 give a double in [0, 1) with every value exactly
        // representable.
        return static_cast<double>(m_state >> 11) * (1.0 / 9007199254740992.0);
    }

private:
    uint64_t m_state = 0x9E3779B97F4A7C15ull;
};

wxString ReadSamples(SNDFILE* file, const SF_INFO& info, const SWavOptions& options, SWavSample& out)
{
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    // Interleaved value count: 1000 stereo frames give 2000 values.
    const size_t count = static_cast<size_t>(out.frameCnt) * static_cast<size_t>(out.channelCnt);
    out.samples.assign(count, 0);
    if (subtype == SF_FORMAT_PCM_S8 || subtype == SF_FORMAT_PCM_U8 || subtype == SF_FORMAT_PCM_16) {
        // libsndfile hands 8-bit data over at 16-bit scale.
        if (SndFile::ReadFramesShort(file, out.samples.data(), out.frameCnt) != out.frameCnt)
            return "the sample data is cut short";
        return wxString();
    }
    const std::string wide = WideFormatName(subtype);
    if (wide.empty())
        return "its sample data is neither PCM nor floating-point: only 8- and 16-bit PCM can be imported";
    if (!options.reduce)
        return wxString::FromUTF8(wide) +
            " data: only 8- and 16-bit PCM can be imported (--reduce rounds it to 16 bits "
            "with dither)";
    // Full scale is [-1, 1) for every data format (floating values as stored).
    SndFile::Command(file, SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);
    CDitherNoise noise;
    // 4096 frames per read, so memory stays bounded whatever the file's length.
    std::vector<double> buffer(static_cast<size_t>(out.channelCnt) * 4096);
    size_t done = 0;
    while (done < count) {
        const sf_count_t frames = SndFile::ReadFramesDouble(file, buffer.data(), 4096);
        // A read of nothing before count values arrived means the data ends early.
        if (frames <= 0)
            return "the sample data is cut short";
        // Capped at what is still missing, so a read returning more than the header said cannot
        // write past the samples.
        const size_t n = std::min(static_cast<size_t>(frames) * static_cast<size_t>(out.channelCnt), count - done);
        for (size_t i = 0; i < n; ++i) {
            // TPDF: the difference of two uniform values, one step wide each way.
            const double x = buffer[i] * 32768.0 + (noise.Next() - noise.Next());
            // nearbyint rounds to nearest (ties to even) under the default mode; NaN or infinity
            // becomes 0 instead of undefined conversion.
            double v = std::nearbyint(std::isfinite(x) ? x : 0.0);
            // A value of 1.0 gives 32768 plus noise, which rounds to at least 32767; anything past
            // the 16-bit range is held at its end and counted.
            if (v > 32767.0 || v < -32768.0) {
                v = v > 0 ? 32767.0 : -32768.0;
                ++out.clippedCnt;
            }
            out.samples[done + i] = static_cast<int16_t>(v);
        }
        done += n;
    }
    // Set only on success, so a failed read never reports a reduction.
    out.reducedFrom = wide;
    return wxString();
}

void ReadChunks(SNDFILE* file, SWavSample& out)
{
    SF_INSTRUMENT inst;
    std::memset(&inst, 0, sizeof inst);
    if (SndFile::Command(file, SFC_GET_INSTRUMENT, &inst, sizeof inst) == SF_TRUE) {
        // Through unsigned char a negative basenote becomes 128 or more and is ignored, leaving
        // rootKey at -1.
        const int note = static_cast<unsigned char>(inst.basenote);
        if (note <= 127)
            out.rootKey = note;
        // SF_INSTRUMENT holds 16 loops; a count out of 0..16 from the file is clamped so the loop
        // array is never overrun.
        const int loops = std::min(std::max(inst.loop_count, 0), 16);
        for (int i = 0; i < loops; ++i) {
            if (inst.loops[i].mode != SF_LOOP_FORWARD)
                continue;
            out.loop = true;
            out.loopBeginFrame = inst.loops[i].start;
            out.loopEndFrame = inst.loops[i].end;
            break;
        }
        // Tells the caller the chunk had loops yet none was usable, as against having no loops at
        // all.
        out.otherLoopsOnly = !out.loop && loops > 0;
    }
    uint32_t cues = 0;
    // With several cue points none is taken, since there is no telling which one is meant.
    if (SndFile::Command(file, SFC_GET_CUE_COUNT, &cues, sizeof cues) == SF_TRUE && cues == 1) {
        std::unique_ptr<SF_CUES> list(new SF_CUES);
        std::memset(list.get(), 0, sizeof *list);
        if (SndFile::Command(file, SFC_GET_CUE, list.get(), sizeof *list) == SF_TRUE && list->cue_count == 1)
            out.cueFrame = list->cue_points[0].sample_offset;
    }
}

} // namespace

wxString ReadWav(const wxString& path, const SWavOptions& options, SWavSample& out)
{
    // Reset first, so fields from an earlier call never survive a failure.
    out = SWavSample();
    // Opened like the program's other inputs: regular files only, never blocking.
    FILE* stream = Brask::FileSystem::Fix_OpenFile(path, "rb");
    if (!stream)
        return Brask::FileSystem::Fix_DoesDirExist(path) ? "is a folder, not a sound file" : "cannot be opened";
    // libsndfile gets a descriptor of its own, so the stream can be closed at once; with SF_TRUE
    // libsndfile closes the duplicate, also on failure.
    const int fd = ::dup(::fileno(stream));
    std::fclose(stream);
    if (fd < 0)
        return "cannot be opened";
    SF_INFO info;
    std::memset(&info, 0, sizeof info);
    std::unique_ptr<SNDFILE, SndFile::SCloser> file(SndFile::Open(fd, SFM_READ, &info, SF_TRUE));
    if (!file) // libsndfile has closed the descriptor
        return "not a readable sound file (" + wxString::FromUTF8(SndFile::OpenError()) + ")";
    if (info.channels < 1 || info.channels > 2)
        return wxString::Format("%d channels: only mono and stereo can be imported", info.channels);
    if (info.samplerate <= 0)
        return wxString::Format("sample rate %d Hz", info.samplerate);
    if (info.frames <= 0)
        return "holds no samples";
    // Dividing the limit rather than multiplying the frames cannot overflow: stereo allows 2^28 /
    // 2 = 134217728 frames.
    if (info.frames > kMaxImportSamples / info.channels)
        return wxString::Format("%lld frames: too long for a stroke (at most %lld)",
                                static_cast<long long>(info.frames),
                                static_cast<long long>(kMaxImportSamples / info.channels));
    out.channelCnt = info.channels;
    out.sampleRate = info.samplerate;
    out.frameCnt = info.frames;
    ReadChunks(file.get(), out);
    const wxString error = ReadSamples(file.get(), info, options, out);
    if (!error.empty())
        return error;
    if (out.loop && out.loopBeginFrame >= out.loopEndFrame)
        return wxString::Format("its loop %lld..%lld is empty", static_cast<long long>(out.loopBeginFrame),
                                static_cast<long long>(out.loopEndFrame));
    // The end is exclusive, so a loop ending at frameCnt still lies inside: 0..1000 in 1000 frames
    // is accepted, 0..1001 is not.
    if (out.loop && out.loopEndFrame > out.frameCnt)
        return wxString::Format("its loop %lld..%lld lies outside the sample's %lld frames",
                                static_cast<long long>(out.loopBeginFrame), static_cast<long long>(out.loopEndFrame),
                                static_cast<long long>(out.frameCnt));
    return wxString();
}

} // namespace VektoraCli
