#include "Brask/Codec/VQ1/VQ1Filter.h"

#include <algorithm>

namespace Brask {
namespace Codec {
namespace VQ1 {

int CFilter::Tick(int residual)
{
    uint32_t y = static_cast<uint32_t>(residual);
    for (int i = 0; i < kTaps; ++i)
        y += static_cast<uint32_t>(m_coeff[i]) *
             static_cast<uint32_t>(m_history[(m_index - 1 - i) & (kRingSize - 1)]);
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
    // h[j] is the output j + 1 places back.
    uint32_t h[kTaps > 0 ? kTaps : 1];
    for (int j = 0; j < kTaps; ++j)
        h[j] = static_cast<uint32_t>(m_history[(m_index - 1 - j) & (kRingSize - 1)]);
    for (int i = 0; i < count; ++i) {
        uint32_t y = static_cast<uint32_t>(in[static_cast<size_t>(i) * stride]);
        for (int j = 0; j < K; ++j)
            y += static_cast<uint32_t>(g_coeff[K][j]) * h[j];
        for (int j = K - 1; j > 0; --j)
            h[j] = h[j - 1];
        if (K > 0)
            h[0] = y;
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
