// One sound file read for `import`, through libsndfile: its samples as 16-bit
// values, its channel count and rate, and what its sampler chunk says (the
// unity note, the first forward loop) plus its cue point.
//
// Sample data: 8- and 16-bit PCM are taken exactly (8-bit values moved up to
// 16-bit scale). Wider PCM and floating-point data are refused unless
// `reduce` is set; then they are rounded to 16 bits with TPDF dither (a fixed
// seed, so that the same file always gives the same samples) and floating
// values beyond full scale are clipped and counted. Other encodings (A-law,
// ADPCM, ...) are refused. Files with more than two channels, without
// samples, or longer than kMaxImportSamples are refused.
//
// Loops: libsndfile gives loop ends exclusive (one past the loop's last frame);
// a loop that does not lie inside the sample is an error.
//
// Only regular files are opened (a FIFO or a device never blocks the import).
// Threads: one call per file; no shared state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <wx/string.h>

namespace VektoraCli {

// Interleaved samples a stroke may hold here (1 GiB as the stroke's 32-bit samples).
constexpr int64_t kMaxImportSamples = int64_t(1) << 28;

struct SWavOptions {
    bool reduce = false; // round wider or floating-point data to 16 bits
};

struct SWavSample {
    int channelCnt = 0;
    int sampleRate = 0;
    int64_t frameCnt = 0;
    std::vector<int16_t> samples; // interleaved
    int rootKey = -1;             // the sampler chunk's unity note; -1 without one
    bool loop = false;            // the chunk's first forward loop, if any
    int64_t loopBeginFrame = 0;
    int64_t loopEndFrame = 0;    // exclusive
    bool otherLoopsOnly = false; // the chunk has loops, but no forward one
    int64_t cueFrame = -1;       // the file's cue point when it has exactly one; else -1
    std::string reducedFrom;     // e.g. "24-bit PCM" when reduced to 16 bits; else empty
    int64_t clippedCnt = 0;      // values clipped by the reduction
};

// Empty on success; otherwise the reason (the caller names the file).
wxString ReadWav(const wxString& path, const SWavOptions& options, SWavSample& out);

} // namespace VektoraCli
