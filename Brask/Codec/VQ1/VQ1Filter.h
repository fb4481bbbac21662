// Reconstruction filter of the VQ1 decoder: a fixed polynomial predictor of
// order 0 to 7 per channel. An output is the residual plus the prediction from
// the channel's previous seven outputs, with the signed binomial coefficients
// of 1 - (1 - z^-1)^k, in 32-bit arithmetic that wraps (done unsigned).
//
// The history is a ring of 32 outputs addressed by masking. Histories run on
// across blocks for a whole stroke; a filter starts from zeros.
//
// Threads: a filter belongs to one stroke's decoding.
#pragma once

#include <cstdint>

namespace Brask {
namespace Codec {
namespace VQ1 {

class CFilter {
public:
    static constexpr int kMaxOrder = 7;
    static constexpr int kTaps = 7;
    static constexpr int kRingSize = 32;
    // Row k: coefficients of the order-k predictor, applied to x[n-1], x[n-2], ...
    static constexpr int g_coeff[kMaxOrder + 1][kTaps] = {
        {0, 0, 0, 0, 0, 0, 0},   {1, 0, 0, 0, 0, 0, 0},     {2, -1, 0, 0, 0, 0, 0},      {3, -3, 1, 0, 0, 0, 0},
        {4, -6, 4, -1, 0, 0, 0}, {5, -10, 10, -5, 1, 0, 0}, {6, -15, 20, -15, 6, -1, 0}, {7, -21, 35, -35, 21, -7, 1},
    };

    // order must be 0..7 (the decoder refuses other orders before it filters).
    void SetOrder(int order)
    {
        m_order = order;
        m_coeff = g_coeff[order];
    }
    int GetOrder() const { return m_order; }

    // One output from one residual.
    int Tick(int residual);
    void Put(int value)
    {
        m_history[m_index] = value;
        m_index = (m_index + 1) & (kRingSize - 1);
    }
    int GetAt(int i) const { return m_history[(m_index + i) & (kRingSize - 1)]; }

    // Filters count residuals read at in[0], in[stride], ... into out at the
    // same stride (in and out may be the same array): the same outputs as
    // count calls of Tick, with the history kept in registers.
    void Run(const int32_t* in, int32_t* out, int count, int stride);
    // Filters count interleaved samples of two channels (left at in[0],
    // in[2], ..., right at in[1], ...) into out: the same outputs as
    // left.Run(in, out, (count + 1) / 2, 2) and right.Run(in + 1, out + 1,
    // count / 2, 2), with both channels in one pass.
    static void RunPair(CFilter& left, CFilter& right, const int32_t* in, int32_t* out, int count);

private:
    template <int K, int kStride>
    void RunOrder(const int32_t* in, int32_t* out, int count, int stride);
    template <int K>
    void RunOrder(const int32_t* in, int32_t* out, int count, int stride);
    template <int K>
    static void RunPairOrder(CFilter& left, CFilter& right, const int32_t* in, int32_t* out, int count);
    // The running sums of an order-K filter from its last outputs.
    template <int K>
    void LoadLevels(uint32_t* level) const;
    // The ring keeps the last 32 of count outputs at out, stride apart.
    void KeepLast(const int32_t* out, int count, int stride);

    int m_index = 0;
    int m_order = 0;
    const int* m_coeff = g_coeff[0];
    int32_t m_history[kRingSize] = {};
};

} // namespace VQ1
} // namespace Codec
} // namespace Brask
