// Conversions between the user-facing units of the attribute model (decibels,
// seconds, cents, linear factors) and the fixed-point units the instrument's
// DSP reads from the section stream: levels as 2^20-scaled linear gains,
// decays as negated per-update multipliers in 24-bit fractional form, detunes
// in 1/256 semitone, normalisation as a 24-bit mantissa and a power-of-two
// exponent.
//
// Pure functions without state; callable from any thread. The integer
// products of the detune pair are formed in 32 bits and wrap there, as the
// stored values always have. Out-of-range doubles saturate to the int range
// instead of overflowing the conversion.
#pragma once

namespace Brask {
namespace Codec {
namespace VQ1 {

// 2^(bits - 1) as a double: the full-scale value of a signed word of that width.
double Get0dB(int bits);

// Level in dB <-> linear gain with 0 dB = 2^20, rounded half up.
int Level2DSP(double dB);
double DSP2Level(int value);

// Detune in cents <-> 1/256 semitone.
int Detune2DSP(int cents);
int DSP2Detune(int value); // rounds half away from zero

// Decay time in seconds <-> the negated per-update multiplier that lowers the
// level by 40 dB in that time; rate is the envelope update rate per second.
// A time <= 0 (no decay) gives 0xFF800000 (-8388608), and back gives 0.0.
int Decay2DSP(double seconds, double rate);
double DSP2Decay(int value, double rate);

// x = mantissa * 2^-23 * 2^exponent with 0.5 <= |mantissa * 2^-23| < 1.0.
// Zero and non-finite values give mantissa 0 and exponent 0.
void GetDSPNormalize(double x, int& mantissa, int& exponent);
double GetDoubleNormalize(int mantissa, int exponent);

} // namespace VQ1
} // namespace Codec
} // namespace Brask
