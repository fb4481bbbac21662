#include "Brask/Codec/VQ1/VQ1Filter.h"

#include <algorithm>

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
    // The order-K predictor plus residual is K cascaded running sums: level l
    // starts as the (K - l)-th difference of the last outputs, and each sample
    // adds the residual into level 1 and every level into the next. Each level
    // depends only on its own previous value, so the chain per sample is one
    // addition deep (the K-tap form chains K multiply-adds). Exact in wrapping
    // 32-bit arithmetic.
    uint32_t level[K > 0 ? K : 1];
    if (K > 0) {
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
    for (int i = 0; i < count; ++i) {
        uint32_t y = static_cast<uint32_t>(in[static_cast<size_t>(i) * stride]);
        for (int l = 0; l < K; ++l) {
            level[l] += y;
            y = level[l];
        }
        out[static_cast<size_t>(i) * stride] = static_cast<int32_t>(y);
    }
    // The ring keeps the last 32 outputs.
    for (int i = std::max(0, count - kRingSize); i < count; ++i)
        Put(out[static_cast<size_t>(i) * stride]);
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
