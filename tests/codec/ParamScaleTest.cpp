#include "Brask/Codec/ParamScale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Brask::Codec::VQ1;

namespace {
constexpr double kRate = 21700.0; // envelope updates per second
} // namespace

TEST(ParamScale, LevelAndFullScale)
{
    EXPECT_EQ(Get0dB(24), 8388608.0);
    EXPECT_EQ(Get0dB(1), 1.0);
    EXPECT_EQ(Get0dB(32), 2147483648.0); // positive, not the wrapped int shift

    EXPECT_EQ(Level2DSP(0.0), 1048576);
    EXPECT_EQ(Level2DSP(-6.0), 525533);
    EXPECT_EQ(Level2DSP(6.0), 2092184);
    EXPECT_EQ(Level2DSP(-0.0001), 1048564);
    EXPECT_EQ(DSP2Level(1048576), 0.0);
    EXPECT_NEAR(DSP2Level(525533), -6.0, 1e-5);
    EXPECT_EQ(Level2DSP(DSP2Level(525533)), 525533);

    // Levels the int range cannot hold give INT_MIN, as files made by other
    // tools store them; never undefined behaviour.
    EXPECT_EQ(Level2DSP(1000.0), std::numeric_limits<int>::min());
    EXPECT_EQ(Level2DSP(-1000.0), 0);
    EXPECT_EQ(Level2DSP(std::nan("")), std::numeric_limits<int>::min());
    EXPECT_EQ(Level2DSP(DSP2Level(0)), 0); // -inf dB back to silence
}

TEST(ParamScale, DetuneRoundingAndThirtyTwoBitProducts)
{
    struct Case {
        int cents, dsp;
    };
    for (const Case& c :
         {Case{100, 256}, Case{-50, -128}, Case{0, 0}, Case{1, 2}, Case{-1, -2}, Case{99, 253}, Case{-99, -253}}) {
        EXPECT_EQ(Detune2DSP(c.cents), c.dsp) << c.cents;
    }
    // cents * 256 wraps in 32 bits before the division.
    EXPECT_EQ(Detune2DSP(10000000), -17349672);

    struct Back {
        int dsp, cents;
    };
    for (const Back& b : {Back{256, 100}, Back{-128, -50}, Back{1, 0}, Back{-1, 0}, Back{2, 1}, Back{-2, -1},
                          Back{32, 13}, Back{-32, -13}, Back{0, 0}}) {
        EXPECT_EQ(DSP2Detune(b.dsp), b.cents) << b.dsp;
    }
    // value * 100 wraps in 32 bits; the rounding follows the sign of the value.
    EXPECT_EQ(DSP2Detune(30000000), -5058465);
}

TEST(ParamScale, Decay)
{
    EXPECT_EQ(Decay2DSP(0.0, kRate), -8388608);
    EXPECT_EQ(Decay2DSP(-1.0, kRate), -8388608);
    EXPECT_EQ(Decay2DSP(std::nan(""), kRate), -8388608);
    EXPECT_EQ(Decay2DSP(0.001, kRate), -6784596);
    EXPECT_EQ(Decay2DSP(0.5, kRate), -8385048);
    EXPECT_EQ(Decay2DSP(1.0, kRate), -8386827);
    EXPECT_EQ(Decay2DSP(10.0, kRate), -8388429);

    EXPECT_EQ(DSP2Decay(0x800000, kRate), 0.0);
    EXPECT_EQ(DSP2Decay(-8388608, kRate), 0.0);
    // The stored 24-bit field reads back like the full value.
    EXPECT_EQ(DSP2Decay(-8386827 & 0xFFFFFF, kRate), DSP2Decay(-8386827, kRate));

    for (double t : {0.001, 0.05, 0.5, 1.0, 10.0})
        EXPECT_NEAR(DSP2Decay(Decay2DSP(t, kRate), kRate), t, t * 0.01) << t;
}

TEST(ParamScale, Normalize)
{
    struct Case {
        double x;
        int mantissa, exponent;
    };
    for (const Case& c :
         {Case{1.0, 4194304, 1}, Case{0.75, 6291456, 0}, Case{0.25, 4194304, -1}, Case{-3.0, -6291456, 2},
          Case{0.0, 0, 0}, Case{0.5, 4194304, 0}, Case{1e-300, 5617791, -996}}) {
        int m = 99, e = 99;
        GetDSPNormalize(c.x, m, e);
        EXPECT_EQ(m, c.mantissa) << c.x;
        EXPECT_EQ(e, c.exponent) << c.x;
    }
    // Values that cannot be normalised give zero instead of looping forever.
    for (double x : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), std::nan("")}) {
        int m = 99, e = 99;
        GetDSPNormalize(x, m, e);
        EXPECT_EQ(m, 0);
        EXPECT_EQ(e, 0);
    }

    EXPECT_EQ(GetDoubleNormalize(4194304, 1), 1.0);
    EXPECT_EQ(GetDoubleNormalize(4194304, -1), 0.25);
    EXPECT_EQ(GetDoubleNormalize(-6291456, 2), -3.0);
    EXPECT_EQ(GetDoubleNormalize(0, 5), 0.0);
    EXPECT_EQ(GetDoubleNormalize(4194304, 2000), std::numeric_limits<double>::infinity());
    EXPECT_EQ(GetDoubleNormalize(4194304, -2000), 0.0);
    EXPECT_EQ(GetDoubleNormalize(4194304, std::numeric_limits<int>::min()), 0.0);

    for (double x : {1.2345, -0.001, 12345.678}) {
        int m = 0, e = 0;
        GetDSPNormalize(x, m, e);
        EXPECT_NEAR(GetDoubleNormalize(m, e), x, std::fabs(x) * 2.5e-7) << x;
    }
}
