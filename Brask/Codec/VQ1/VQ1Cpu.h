// The codec's hot loops get a second build for 256-bit integer vectors,
// chosen at run time where the processor has them (VEKTORA_VQ1_AVX2 is
// defined where such builds can be made).
#pragma once

namespace Brask {
namespace Codec {
namespace VQ1 {

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define VEKTORA_VQ1_AVX2 1
// Asked once.
inline bool HasAvx2()
{
    static const bool has = [] {
        __builtin_cpu_init(); // may run before main
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}
#endif

} // namespace VQ1
} // namespace Codec
} // namespace Brask
