#include "Brask/Codec/VQ1/VQ1Filter.h"

#include "Brask/Codec/VQ1/VQ1Cpu.h"

#include <algorithm>

#ifdef VEKTORA_VQ1_AVX2
#include <immintrin.h>
#endif

namespace Brask {
namespace Codec {
namespace VQ1 {

int CFilter::Tick(int residual)
{
    uint32_t y = static_cast<uint32_t>(residual);
    for (int i = 0; i < kTaps; ++i)
        y += static_cast<uint32_t>(m_coeff[i]) * static_cast<uint32_t>(m_history[(m_index - 1 - i) & (kRingSize - 1)]);
    const int32_t out = static_cast<int32_t>(y);
    Put(out);
    return out;
}

namespace {

#ifdef VEKTORA_VQ1_AVX2
// Inclusive running sums of each channel's values inside a vector of eight
// values (C = 1) or of four frames of two (C = 2).
template <int C>
__attribute__((target("avx2"))) inline __m256i PrefixSums(__m256i x)
{
    if (C == 1)
        x = _mm256_add_epi32(x, _mm256_slli_si256(x, 4));
    x = _mm256_add_epi32(x, _mm256_slli_si256(x, 8));
    // The lower half's totals carry into the upper half.
    const __m256i totals = _mm256_shuffle_epi32(x, C == 1 ? 0xFF : 0xEE);
    return _mm256_add_epi32(x, _mm256_permute2x128_si256(totals, totals, 0x08));
}

// The K running sums over whole groups of eight values, each level starting
// from level[l] (per channel: C values) and left at its last value; returns
// the values done.
template <int K, int C>
__attribute__((target("avx2"))) int RunLevelsAvx2(const int32_t* in, int32_t* out, int count, uint32_t (*level)[2])
{
    const __m256i last = C == 1 ? _mm256_set1_epi32(7) : _mm256_setr_epi32(6, 7, 6, 7, 6, 7, 6, 7);
    __m256i carry[K > 0 ? K : 1];
    for (int l = 0; l < K; ++l)
        carry[l] = C == 1 ? _mm256_set1_epi32(static_cast<int32_t>(level[l][0]))
                          : _mm256_setr_epi32(static_cast<int32_t>(level[l][0]), static_cast<int32_t>(level[l][1]),
                                              static_cast<int32_t>(level[l][0]), static_cast<int32_t>(level[l][1]),
                                              static_cast<int32_t>(level[l][0]), static_cast<int32_t>(level[l][1]),
                                              static_cast<int32_t>(level[l][0]), static_cast<int32_t>(level[l][1]));
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        for (int l = 0; l < K; ++l) {
            y = _mm256_add_epi32(PrefixSums<C>(y), carry[l]);
            carry[l] = _mm256_permutevar8x32_epi32(y, last);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), y);
    }
    for (int l = 0; l < K; ++l) {
        level[l][0] = static_cast<uint32_t>(_mm256_extract_epi32(carry[l], 6));
        level[l][1] = static_cast<uint32_t>(_mm256_extract_epi32(carry[l], 7));
    }
    return i;
}
#endif

} // namespace

template <int K>
void CFilter::LoadLevels(uint32_t* level) const
{
    // The order-K predictor plus residual is K cascaded running sums: level l
    // starts as the (K - l)-th difference of the last outputs, and each sample
    // adds the residual into level 1 and every level into the next. Each level
    // depends only on its own previous value, so the chain per sample is one
    // addition deep (the K-tap form chains K multiply-adds). Exact in wrapping
    // 32-bit arithmetic.
    uint32_t diff[K > 0 ? K : 1]; // diff[j]: output j + 1 places back
    for (int j = 0; j < K; ++j)
        diff[j] = static_cast<uint32_t>(m_history[(m_index - 1 - j) & (kRingSize - 1)]);
    // level[K - 1] = y[-1], level[K - 2] = first difference, ...
    for (int l = K - 1; l >= 0; --l) {
        level[l] = diff[0];
        for (int j = 0; j + 1 < K; ++j)
            diff[j] -= diff[j + 1];
    }
}

void CFilter::KeepLast(const int32_t* out, int count, int stride)
{
    for (int i = std::max(0, count - kRingSize); i < count; ++i)
        Put(out[static_cast<size_t>(i) * stride]);
}

template <int K>
void CFilter::RunOrder(const int32_t* in, int32_t* out, int count, int stride)
{
    // Mono and stereo get their stride as a constant.
    if (stride == 1)
        RunOrder<K, 1>(in, out, count, 1);
    else if (stride == 2)
        RunOrder<K, 2>(in, out, count, 2);
    else
        RunOrder<K, 0>(in, out, count, stride);
}

template <int K, int kStride>
void CFilter::RunOrder(const int32_t* in, int32_t* out, int count, int stride)
{
    if (kStride != 0)
        stride = kStride;
    uint32_t level[K > 0 ? K : 1];
    LoadLevels<K>(level);
    int i = 0;
#ifdef VEKTORA_VQ1_AVX2
    if (kStride == 1 && K > 0 && HasAvx2()) {
        uint32_t levels[K > 0 ? K : 1][2] = {};
        for (int l = 0; l < K; ++l)
            levels[l][0] = level[l];
        i = RunLevelsAvx2<K, 1>(in, out, count, levels);
        for (int l = 0; l < K; ++l)
            level[l] = levels[l][1];
    }
#endif
    for (; i < count; ++i) {
        uint32_t y = static_cast<uint32_t>(in[static_cast<size_t>(i) * stride]);
        for (int l = 0; l < K; ++l) {
            level[l] += y;
            y = level[l];
        }
        out[static_cast<size_t>(i) * stride] = static_cast<int32_t>(y);
    }
    KeepLast(out, count, stride);
}

template <int K>
void CFilter::RunPairOrder(CFilter& left, CFilter& right, const int32_t* in, int32_t* out, int count)
{
    uint32_t level[K > 0 ? K : 1][2];
    uint32_t l0[K > 0 ? K : 1], l1[K > 0 ? K : 1];
    left.LoadLevels<K>(l0);
    right.LoadLevels<K>(l1);
    for (int l = 0; l < K; ++l) {
        level[l][0] = l0[l];
        level[l][1] = l1[l];
    }
    int i = 0;
#ifdef VEKTORA_VQ1_AVX2
    if (K > 0 && HasAvx2())
        i = RunLevelsAvx2<K, 2>(in, out, count, level);
#endif
    // Sample i belongs to channel i mod 2 (i is even here).
    for (; i < count; ++i) {
        uint32_t y = static_cast<uint32_t>(in[i]);
        for (int l = 0; l < K; ++l) {
            level[l][i & 1] += y;
            y = level[l][i & 1];
        }
        out[i] = static_cast<int32_t>(y);
    }
    left.KeepLast(out, (count + 1) / 2, 2);
    right.KeepLast(out + 1, count / 2, 2);
}

void CFilter::RunPair(CFilter& left, CFilter& right, const int32_t* in, int32_t* out, int count)
{
    if (left.m_order != right.m_order) {
        left.Run(in, out, (count + 1) / 2, 2);
        if (count > 1)
            right.Run(in + 1, out + 1, count / 2, 2);
        return;
    }
    switch (left.m_order) {
    case 0: RunPairOrder<0>(left, right, in, out, count); break;
    case 1: RunPairOrder<1>(left, right, in, out, count); break;
    case 2: RunPairOrder<2>(left, right, in, out, count); break;
    case 3: RunPairOrder<3>(left, right, in, out, count); break;
    case 4: RunPairOrder<4>(left, right, in, out, count); break;
    case 5: RunPairOrder<5>(left, right, in, out, count); break;
    case 6: RunPairOrder<6>(left, right, in, out, count); break;
    default: RunPairOrder<7>(left, right, in, out, count); break;
    }
}

void CFilter::Run(const int32_t* in, int32_t* out, int count, int stride)
{
    switch (m_order) {
    case 0: RunOrder<0>(in, out, count, stride); break;
    case 1: RunOrder<1>(in, out, count, stride); break;
    case 2: RunOrder<2>(in, out, count, stride); break;
    case 3: RunOrder<3>(in, out, count, stride); break;
    case 4: RunOrder<4>(in, out, count, stride); break;
    case 5: RunOrder<5>(in, out, count, stride); break;
    case 6: RunOrder<6>(in, out, count, stride); break;
    default: RunOrder<7>(in, out, count, stride); break;
    }
}

} // namespace VQ1
} // namespace Codec
} // namespace Brask
