/*
 * Tests for the codec layer that checks fixed values and counters through their public calls.
 * SCodec turns stored format and metric numbers into enum values, and GetBinHdrVersion maps a
 * codec and a minor number to a header version. The exception enumerators are pinned to their
 * numbers. The Void decoder and encoder must leave a memory stream untouched. CProgress gathers
 * byte counts, coding density bounds and two histograms from block statistics; its updates must
 * hold up under concurrent callers and survive Reset while the quit flag is kept.
 */
#include "Brask/Codec/SmpCodec.h"

#include "Brask/Codec/BinStream.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using Brask::Codec::CProgress;
using Brask::Codec::CSmpDecode;
using Brask::Codec::CSmpEncode;
using Brask::Codec::GetBinHdrVersion;
using Brask::Codec::SCodec;

TEST(SmpCodec, CodecIdentityDefaultsToNone)
{
    // A default SCodec carries no format and no metric; the pair constructor maps 3 to format 3
    // and 2 to the sharc metric.
    SCodec none;
    EXPECT_EQ(none.format, Pexa::VektSmp::kFormatNone);
    EXPECT_EQ(none.metric, Pexa::VektSmp::kMetricVoid);
    SCodec target(3, 2);
    EXPECT_EQ(target.format, Pexa::VektSmp::kFormat3);
    EXPECT_EQ(target.metric, Pexa::VektSmp::kMetricSharc);
    // An unknown metric number survives as it was stored.
    EXPECT_EQ(static_cast<int>(SCodec(3, 7).metric), 7);
}

TEST(SmpCodec, BinHeaderVersionPerFormat)
{
    // The pairs set the mapping: format 2 and 3 add the minor number to 200 and 300 (3 gives 203,
    // 12 gives 312), format 1 with 5 gives 8, and formats 0 and 4 give 0.
    EXPECT_EQ(GetBinHdrVersion(SCodec(1, 1), 5), 8);
    EXPECT_EQ(GetBinHdrVersion(SCodec(2, 1), 3), 203);
    EXPECT_EQ(GetBinHdrVersion(SCodec(3, 2), 0), 300);
    EXPECT_EQ(GetBinHdrVersion(SCodec(3, 1), 12), 312);
    EXPECT_EQ(GetBinHdrVersion(SCodec(0, 0), 3), 0);
    EXPECT_EQ(GetBinHdrVersion(SCodec(4, 2), 3), 0);
}

TEST(SmpCodec, ExceptionValues)
{
    // The numbers are pinned so that reordering the enumerators fails here.
    EXPECT_EQ(CSmpEncode::kExpandFailed, 0);
    EXPECT_EQ(CSmpEncode::kBandwidthTooLow, 1);
    EXPECT_EQ(CSmpEncode::kCancelled, 2);
    EXPECT_EQ(CSmpEncode::kInvalidLoop, 3);
    EXPECT_EQ(CSmpEncode::kSecondStartTooClose, 4);
    EXPECT_EQ(CSmpEncode::kNoIntermediate, 5);
    EXPECT_EQ(CSmpDecode::kDecodeFailed, 19);
}

TEST(SmpCodec, NullCodecDoesNothing)
{
    // An empty stream and null pointers passed through every Void call must leave the size and the
    // cursor at zero.
    Brask::Codec::CBinStreamMemory stream;
    Brask::Codec::Void::CDecode decoder;
    decoder.DecodeBegin(stream, nullptr);
    decoder.DecodeStroke(1, stream, nullptr, nullptr);
    decoder.DecodeEnd(stream, nullptr);
    Brask::Codec::Void::CEncode encoder;
    encoder.EncodeEnd(&stream);
    EXPECT_EQ(stream.GetSize(), 0);
    EXPECT_EQ(stream.Tell(), 0u);
}

TEST(Progress, CompressionAndBytes)
{
    // Compression is produced over consumed as a percentage: 50 of 200 gives 25, 100 of 200 gives
    // 50, and with nothing consumed it is 0.
    CProgress p;
    EXPECT_EQ(p.GetCompression(), 0.0);
    p.AddConsumedBytes(200);
    p.AddProducedBytes(30);
    p.AddProducedBytes(20);
    EXPECT_EQ(p.GetProducedBytes(), 50u);
    EXPECT_DOUBLE_EQ(p.GetCompression(), 25.0);
    p.SetProducedBytes(100);
    EXPECT_DOUBLE_EQ(p.GetCompression(), 50.0);
}

// The strokes of one file may together pass 2^31 bytes.
TEST(Progress, ByteCountsPassTwoGiB)
{
    CProgress p;
    // Three times 0x7FFFFFFF is 6442450941, past any 32-bit count; equal totals still give 100.
    for (int i = 0; i < 3; ++i) {
        p.AddConsumedBytes(0x7FFFFFFF);
        p.AddProducedBytes(0x7FFFFFFF);
    }
    EXPECT_EQ(p.GetConsumedBytes(), 3 * 0x7FFFFFFFull);
    EXPECT_EQ(p.GetProducedBytes(), 3 * 0x7FFFFFFFull);
    EXPECT_DOUBLE_EQ(p.GetCompression(), 100.0);
}

TEST(Progress, DensityMinimumIsNotComparedWithMaximum)
{
    CProgress p;
    // With no block the minimum starts at 4294967295 and the maximum at 0.
    double lo = 0, hi = 0;
    p.GetCodingDensity(lo, hi);
    EXPECT_EQ(lo, 4294967295.0);
    EXPECT_EQ(hi, 0.0);

    p.AddBlockStats({5.0, 1, 3});
    p.AddBlockStats({3.0, 1, 3});
    p.AddBlockStats({7.0, 1, 3});
    p.GetCodingDensity(lo, hi);
    EXPECT_EQ(lo, 3.0);
    EXPECT_EQ(hi, 7.0);

    // A single block of density 2 lowers only the minimum; the maximum stays 0.
    CProgress single;
    single.AddBlockStats({2.0, 0, 2});
    single.GetCodingDensity(lo, hi);
    EXPECT_EQ(lo, 2.0);
    EXPECT_EQ(hi, 0.0);
}

TEST(Progress, HistogramsSkipOutOfRangeValues)
{
    // Third field is bit width, counted in bin width - 1 over 15 bins (1, 5 and 15 land in 0, 4
    // and 14; 16 is skipped); second is filter order, counted in bin order over 8 bins (0, 2 and 7
    // counted, 8 skipped).
    CProgress p;
    p.AddBlockStats({2.5, 2, 5});
    p.AddBlockStats({2.5, 8, 16}); // neither counted
    p.AddBlockStats({2.5, 7, 15});
    p.AddBlockStats({2.5, 0, 1});

    unsigned count = 0;
    unsigned widths[CProgress::kBitWidthBins] = {};
    p.GetHistBitWidth(count, widths);
    EXPECT_EQ(count, 15u);
    std::vector<unsigned> expectWidths(15, 0);
    expectWidths[0] = 1;
    expectWidths[4] = 1;
    expectWidths[14] = 1;
    EXPECT_EQ(std::vector<unsigned>(widths, widths + 15), expectWidths);

    unsigned orders[CProgress::kFltOrderBins] = {};
    p.GetHistFltOrder(count, orders);
    EXPECT_EQ(count, 8u);
    EXPECT_EQ(std::vector<unsigned>(orders, orders + 8), (std::vector<unsigned>{1, 0, 1, 0, 0, 0, 0, 1}));
}

TEST(Progress, ResetKeepsQuit)
{
    // Reset clears bytes, density and histograms but the quit flag set before it stays set.
    CProgress p;
    p.AddConsumedBytes(10);
    p.AddBlockStats({3.0, 1, 4});
    p.Quit();
    p.Reset();
    EXPECT_TRUE(p.IsQuit());
    EXPECT_EQ(p.GetConsumedBytes(), 0u);
    double lo = 0, hi = 0;
    p.GetCodingDensity(lo, hi);
    EXPECT_EQ(lo, 4294967295.0);
    unsigned count = 0;
    unsigned widths[CProgress::kBitWidthBins] = {};
    p.GetHistBitWidth(count, widths);
    EXPECT_EQ(widths[3], 0u);
}

TEST(Progress, CountersAreSafeAcrossThreads)
{
    // Four threads each add 10000 bytes and blocks; the totals are exact only if no update is
    // lost.
    CProgress p;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&p] {
            for (int i = 0; i < 10000; ++i) {
                p.AddConsumedBytes(1);
                p.AddBlockStats({3.0, 2, 6});
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(p.GetConsumedBytes(), 40000u);
    unsigned count = 0;
    unsigned orders[CProgress::kFltOrderBins] = {};
    p.GetHistFltOrder(count, orders);
    EXPECT_EQ(orders[2], 40000u);
}
