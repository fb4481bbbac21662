// The codec's hot loops get a second build for 256-bit integer vectors,
// chosen at run time where the processor has them (VEKTORA_VQ1_AVX2 is
// defined where such builds can be made).
#pragma once

namespace Brask {
namespace Codec {
namespace VQ1 {

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define VEKTORA_VQ1_AVX2 1
namespace Detail {
inline bool ProcessorHasAvx2()
{
    __builtin_cpu_init(); // may run before main
    return __builtin_cpu_supports("avx2") != 0;
}
inline bool& Avx2InUse()
{
    static bool inUse = ProcessorHasAvx2(); // asked once
    return inUse;
}
} // namespace Detail

inline bool HasAvx2()
{
    return Detail::Avx2InUse();
}
#endif

// For tests, which run the plain builds on any processor: false switches the
// vector builds off, true back on where the processor has them. Not while the
// codec runs on other threads.
inline void UseVectorBuilds(bool use)
{
#ifdef VEKTORA_VQ1_AVX2
    Detail::Avx2InUse() = use && Detail::ProcessorHasAvx2();
#else
    (void)use;
#endif
}

} // namespace VQ1
} // namespace Codec
} // namespace Brask
