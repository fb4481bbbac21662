#include "Brask/Codec/ParamScale.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace Brask {
namespace Codec {
namespace VQ1 {

namespace {

constexpr double kLevel0dB = 1048576.0; // 2^20
constexpr double kFrac24 = 8388608.0;   // 2^23, 1.0 in 24-bit fractional form
constexpr int32_t kNoDecay = -8388608;  // 0xFF800000

// Truncation toward zero. Values the int range cannot hold (and NaN) give
// INT_MIN, the "integer indefinite" result of the processor's own conversion:
// stored files made by other tools carry exactly that value for extreme levels.
int TruncToInt(double v)
{
    if (!(v > -2147483649.0 && v < 2147483648.0))
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// 32-bit two's-complement product, wrapping like the DSP's own arithmetic.
int32_t Mul32(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

} // namespace

double Get0dB(int bits)
{
    // Same value as 1 << (bits - 1) for every width that shift is defined for.
    return std::ldexp(1.0, bits - 1);
}

int Level2DSP(double dB)
{
    return TruncToInt(std::pow(10.0, dB / 20.0) * kLevel0dB + 0.5);
}

double DSP2Level(int value)
{
    return 20.0 * std::log10(value * (1.0 / kLevel0dB));
}

int Detune2DSP(int cents)
{
    return Mul32(cents, 256) / 100;
}

int DSP2Detune(int value)
{
    const double hundredths = static_cast<double>(Mul32(value, 100)) * 0.00390625;
    return TruncToInt(value >= 0 ? hundredths + 0.5 : hundredths - 0.5);
}

int Decay2DSP(double seconds, double rate)
{
    if (!(seconds > 0.0))
        return kNoDecay;
    return -TruncToInt(std::pow(0.01, 1.0 / (seconds * rate)) * kFrac24);
}

double DSP2Decay(int value, double rate)
{
    // Stored fields are 24 bits wide: force the sign extension.
    const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(value) | 0xFF000000u);
    if (v == kNoDecay)
        return 0.0;
    const double g = static_cast<double>(-v) * (1.0 / kFrac24); // -v is 1 .. 2^24
    return 1.0 / (std::log10(g) * -0.5 * rate);
}

void GetDSPNormalize(double x, int& mantissa, int& exponent)
{
    mantissa = 0;
    exponent = 0;
    // Halving an infinity never ends and NaN has no mantissa: treat both as 0.
    if (x == 0.0 || !std::isfinite(x))
        return;
    // frexp yields exactly what repeated halving and doubling would:
    // 0.5 <= |fraction| < 1.0, scaling by two being exact.
    const double fraction = std::frexp(x, &exponent);
    mantissa = static_cast<int>(fraction * kFrac24);
}

double GetDoubleNormalize(int mantissa, int exponent)
{
    // ldexp(1.0, e) equals 1.0 doubled or halved e times (down to zero, up to
    // infinity) without looping over an exponent that may be huge.
    const double scale = std::ldexp(1.0, exponent);
    return mantissa * (1.0 / kFrac24) * scale;
}

} // namespace VQ1
} // namespace Codec
} // namespace Brask
