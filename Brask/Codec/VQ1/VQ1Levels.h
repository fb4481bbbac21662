// Difference levels of interleaved samples: level 0 is the samples, level l
// (1..4) the l-th finite difference per channel, continued across calls
// through a difference state (row l, per channel, holds the last value of
// level l - 1). Level l holds exactly the residuals that the decoder's order-l
// fixed predictor turns back into the samples.
//
// The channel of sample j is j mod channel count, counted from the start of
// each call: callers pass whole chunks or blocks, and the decoder restarts its
// channel assignment at every block in the same way.
//
// Arithmetic wraps in 32 bits (done unsigned), matching the decoder's filter.
// Widths are two's-complement widths: 0 and -1 have width 1, 1 and -2 width 2.
#pragma once

#include <cstdint>

namespace Brask {
namespace Codec {
namespace VQ1 {

constexpr int kLevelCnt = 5;

// Difference state: [level 1..4][channel 0..1]; row 0 is unused.
using TDiffState = int32_t[kLevelCnt][2];

// Two's-complement width of a value.
inline int ValueWidth(int32_t value)
{
    const uint32_t u = static_cast<uint32_t>(value);
    const uint32_t m = u ^ (0u - (u >> 31)); // magnitude bits (v, or ~v when negative)
    return m == 0 ? 1 : 33 - __builtin_clz(m);
}

// Width of the widest value whose magnitude bits were OR-ed into orMagnitude.
inline int WidthOfMagnitudes(uint32_t orMagnitude)
{
    return orMagnitude == 0 ? 1 : 33 - __builtin_clz(orMagnitude);
}

inline uint32_t MagnitudeBits(uint32_t u)
{
    return u ^ (0u - (u >> 31));
}

// Computes out[j] = in[j] - previous value of the same channel (from state for
// the first sample of each channel), updates state to the last value of each
// channel of in, and returns the OR of the magnitude bits of out.
// channelCnt is 1 or 2.
inline uint32_t NextLevel(const int32_t* __restrict in, int32_t* __restrict out, int n, int channelCnt,
                          int32_t* __restrict state)
{
    uint32_t mag = 0;
    if (n <= 0)
        return 0;
    const uint32_t* u = reinterpret_cast<const uint32_t*>(in);
    uint32_t* o = reinterpret_cast<uint32_t*>(out);
    if (channelCnt == 1) {
        o[0] = u[0] - static_cast<uint32_t>(state[0]);
        mag |= MagnitudeBits(o[0]);
        for (int j = 1; j < n; ++j) {
            const uint32_t d = u[j] - u[j - 1];
            o[j] = d;
            mag |= MagnitudeBits(d);
        }
        state[0] = in[n - 1];
        return mag;
    }
    o[0] = u[0] - static_cast<uint32_t>(state[0]);
    mag |= MagnitudeBits(o[0]);
    if (n == 1) {
        state[0] = in[0];
        return mag;
    }
    o[1] = u[1] - static_cast<uint32_t>(state[1]);
    mag |= MagnitudeBits(o[1]);
    for (int j = 2; j < n; ++j) {
        const uint32_t d = u[j] - u[j - 2];
        o[j] = d;
        mag |= MagnitudeBits(d);
    }
    state[(n - 1) & 1] = in[n - 1];
    state[(n - 2) & 1] = in[n - 2];
    return mag;
}

// The difference state after the samples x[0, n) of c interleaved channels
// (the channel of x[j] is j mod c), from their last values: the last value of
// level l - 1 per channel is a binomial sum over the channel's last l samples.
// Reads the four values of each channel from its last one back, so x needs
// 3 * c values before a channel's last one (earlier samples where the block
// is short).
inline void SetStateFromTail(const int32_t* x, int n, int c, TDiffState& state)
{
    const uint32_t* u = reinterpret_cast<const uint32_t*>(x);
    for (int ch = 0; ch < c; ++ch) {
        const int j = n - 1 - ((n - 1 - ch) % c + c) % c; // last index of the channel
        const uint32_t a = u[j], b = u[j - c], d = u[j - 2 * c], e = u[j - 3 * c];
        state[1][ch] = static_cast<int32_t>(a);
        state[2][ch] = static_cast<int32_t>(a - b);
        state[3][ch] = static_cast<int32_t>(a - 2u * b + d);
        state[4][ch] = static_cast<int32_t>(a - 3u * b + 3u * d - e);
    }
}

inline uint32_t OrMagnitudes(const int32_t* in, int n)
{
    uint32_t mag = 0;
    const uint32_t* u = reinterpret_cast<const uint32_t*>(in);
    for (int j = 0; j < n; ++j)
        mag |= MagnitudeBits(u[j]);
    return mag;
}

} // namespace VQ1
} // namespace Codec
} // namespace Brask
