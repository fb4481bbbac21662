/*
 * Tests of the per-thread current legacy decoder. `S_Create` makes it current, `Add` queues one
 * pending zone per stroke id, `SetRootKey` fills root keys by id, and `DecodeLegacy_Resolve`
 * writes the zones into a map. `CBinding` swaps in a caller-owned slot for the span of a scope.
 * The static helpers derive an allocator mode from zone modes and find the zone that holds a given
 * stroke.
 */
#include "Brask/Codec/DecodeLegacy.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

using namespace Brask::Codec;
using namespace Pexa::VektSmp;

namespace {

// Every test leaves no current object behind.
class DecodeLegacy : public ::testing::Test {
protected:
    void TearDown() override { CDecodeLegacy::S_Dispose(); }
};

SMapAttributes MapWithZoneModes(std::initializer_list<EZoneMode> modes)
{
    SMapAttributes m;
    for (EZoneMode mode : modes) {
        SMapAttributes::SZoneParams z(60);
        z.SetZoneMode(mode);
        m.AddZone(z);
    }
    return m;
}

} // namespace

TEST_F(DecodeLegacy, Format1ZonesFromAllocatorModeNoteExtendsAndRootKeys)
{
    // `S_Create` returns the new object and makes it the current one for this thread.
    CDecodeLegacy* d = CDecodeLegacy::S_Create(SCodec(kFormat1, kMetricFreescale));
    ASSERT_EQ(CDecodeLegacy::S_Get(), d);
    // Every entry added after this shows zone mode 1, the mode that allocator mode 2 implies in
    // the table of the next test.
    d->SetAllocMode(kAllocatorMode2);
    // The arguments are the stroke id and the note extend. Format 1 entries take their zone mode
    // from the allocator mode.
    d->Add(1, 0);
    d->Add(2, 5);
    d->Add(3, 7);
    ASSERT_EQ(d->GetPendingCnt(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(d->GetPending(i).zone.GetZoneMode(), kZoneMode1);

    // Root keys arrive in any order.
    d->SetRootKey(3, 67);
    // Root keys are matched by id, so the zones come out in `Add` order: 60, 64, 67.
    d->SetRootKey(1, 60);
    d->SetRootKey(2, 64);

    CAttributes a;
    // Each pending entry becomes one zone holding one stroke, with its note extend, zone mode and
    // root key.
    VQ1::DecodeLegacy_Resolve(&a);
    const auto& zones = a.GetMap().GetZoneList();
    ASSERT_EQ(zones.size(), 3u);
    const unsigned keys[] = {60, 64, 67};
    const int extends[] = {0, 5, 7};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(zones[i].GetRootKey(), keys[i]);
        EXPECT_EQ(zones[i].GetNoteExtend(), extends[i]);
        EXPECT_EQ(zones[i].GetZoneMode(), kZoneMode1);
        EXPECT_EQ(zones[i].GetStrokeCnt(), 1u);
    }

    VQ1::DecodeLegacy_Dispose();
    EXPECT_EQ(CDecodeLegacy::S_Get(), nullptr);
    // After disposal there is nothing to resolve, so the three zones already in the map stay as
    // they are.
    VQ1::DecodeLegacy_Resolve(&a); // no current object: nothing happens
    EXPECT_EQ(a.GetMap().GetZoneCnt(), 3u);
}

TEST_F(DecodeLegacy, ZoneModeImpliedByAllocatorMode)
{
    CDecodeLegacy* d = CDecodeLegacy::S_Create(SCodec(kFormat1, kMetricFreescale));
    // Allocator modes 1 and 2 imply zone mode 1. Modes 0 and 3, and an out-of-range 255, imply
    // zone mode 0.
    const std::pair<uint32_t, EZoneMode> table[] = {
        {0, kZoneMode0}, {1, kZoneMode1}, {2, kZoneMode1}, {3, kZoneMode0}, {255, kZoneMode0}};
    for (const auto& row : table) {
        d->SetAllocMode(static_cast<EAllocatorMode>(row.first));
        EXPECT_EQ(d->GetZoneMode(), row.second) << row.first;
    }
}

TEST_F(DecodeLegacy, Format2KeepsEachEntrysZoneModeAndUnknownRootKeysChangeNothing)
{
    CDecodeLegacy* d = CDecodeLegacy::S_Create(SCodec(kFormat2, kMetricFreescale));
    d->Add(4, 1, kZoneMode2);
    d->Add(8, 2, kZoneMode0);
    // An id that no pending entry has is ignored, and every root key stays 0.
    d->SetRootKey(99, 12); // an id the map did not list
    EXPECT_EQ(d->GetPending(0).zone.GetRootKey(), 0u);
    EXPECT_EQ(d->GetPending(1).zone.GetRootKey(), 0u);
    EXPECT_EQ(d->GetPending(0).zone.GetZoneMode(), kZoneMode2);

    // `Reset` empties the pending list.
    d->Reset();
    EXPECT_EQ(d->GetPendingCnt(), 0u);
}

TEST_F(DecodeLegacy, NewObjectReplacesThePreviousOne)
{
    CDecodeLegacy* first = CDecodeLegacy::S_Create(SCodec(kFormat1, kMetricFreescale));
    first->Add(1, 0);
    // A second create replaces the current object. The new one starts with no pending entries and
    // keeps the codec it was given.
    CDecodeLegacy* second = CDecodeLegacy::S_Create(SCodec(kFormat2, kMetricFreescale));
    EXPECT_EQ(CDecodeLegacy::S_Get(), second);
    EXPECT_EQ(second->GetPendingCnt(), 0u);
    EXPECT_EQ(second->GetCodec().format, kFormat2);
}

// A decode binds its own slot around each step: inside the binding the
// operations work on that slot, outside it on the thread's own.
TEST_F(DecodeLegacy, ABindingMakesAConversionsSlotCurrent)
{
    CDecodeLegacy* own = CDecodeLegacy::S_Create(SCodec(kFormat1, kMetricFreescale));
    std::unique_ptr<CDecodeLegacy> first;
    std::unique_ptr<CDecodeLegacy> second;
    {
        // The binding makes the empty `first` pointer the current slot. `S_Get` sees null inside
        // it, and `S_Create` stores its object there.
        const CDecodeLegacy::CBinding bind(first);
        EXPECT_EQ(CDecodeLegacy::S_Get(), nullptr);
        CDecodeLegacy* made = CDecodeLegacy::S_Create(SCodec(kFormat2, kMetricFreescale));
        EXPECT_EQ(first.get(), made);
        {
            // A nested binding switches to `second` until its scope ends, then `first` is current
            // again.
            const CDecodeLegacy::CBinding nested(second);
            EXPECT_EQ(CDecodeLegacy::S_Get(), nullptr);
            CDecodeLegacy::S_Create(SCodec(kFormat1, kMetricSharc));
        }
        EXPECT_EQ(CDecodeLegacy::S_Get(), first.get());
        // `S_Dispose` inside the binding empties `first`. After the binding ends, the thread's own
        // object is current again.
        CDecodeLegacy::S_Dispose();
    }
    EXPECT_EQ(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetCodec().metric, kMetricSharc);
    EXPECT_EQ(CDecodeLegacy::S_Get(), own);

    // Another thread has a slot of its own.
    CDecodeLegacy* elsewhere = own;
    // A new thread starts with an empty slot.
    std::thread([&] { elsewhere = CDecodeLegacy::S_Get(); }).join();
    EXPECT_EQ(elsewhere, nullptr);
}

TEST_F(DecodeLegacy, RootKeysFromManyThreads)
{
    CDecodeLegacy* d = CDecodeLegacy::S_Create(SCodec(kFormat2, kMetricFreescale));
    const unsigned n = 64;
    for (unsigned id = 0; id < n; ++id)
        d->Add(id, 0, kZoneMode0);
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < 4; ++t)
        workers.emplace_back([d, t, n] {
            for (unsigned id = t; id < n; id += 4)
                d->SetRootKey(id, static_cast<int>(id + 10));
        });
    for (auto& w : workers)
        w.join();
    for (unsigned id = 0; id < n; ++id)
        EXPECT_EQ(d->GetPending(id).zone.GetRootKey(), id + 10);
}

TEST_F(DecodeLegacy, AllocatorModeOfAMap)
{
    // In these cases the result is allocator mode 1 only when a mode-1 zone is present and no
    // mode-0 zone is. Mode-2 zones alone, or an empty map, give mode 0.
    EXPECT_EQ(CDecodeLegacy::GetAllocMode(MapWithZoneModes({kZoneMode2, kZoneMode2, kZoneMode1})), kAllocatorMode1);
    EXPECT_EQ(CDecodeLegacy::GetAllocMode(MapWithZoneModes({kZoneMode2, kZoneMode0, kZoneMode1})), kAllocatorMode0);
    EXPECT_EQ(CDecodeLegacy::GetAllocMode(MapWithZoneModes({kZoneMode2, kZoneMode2})), kAllocatorMode0);
    EXPECT_EQ(CDecodeLegacy::GetAllocMode(MapWithZoneModes({})), kAllocatorMode0);
    EXPECT_EQ(CDecodeLegacy::GetAllocMode(kZoneMode1), kAllocatorMode1);
    EXPECT_EQ(CDecodeLegacy::GetAllocMode(kZoneMode2), kAllocatorMode0);
}

TEST_F(DecodeLegacy, ZoneHoldingTheNthStroke)
{
    SMapAttributes m;
    SMapAttributes::SZoneParams z1(10), z2(20);
    // Each stroke belongs to the zone added most recently before it: strokes 1 and 2 go to the
    // first zone, strokes 3 to 5 to the second.
    m.AddZone(z1);
    m.AddStroke(SMapAttributes::SStrokeParams(1));
    m.AddStroke(SMapAttributes::SStrokeParams(2));
    m.AddZone(z2);
    for (int id = 3; id <= 5; ++id)
        m.AddStroke(SMapAttributes::SStrokeParams(id));

    for (int n = 1; n <= 2; ++n)
        EXPECT_EQ(&CDecodeLegacy::GetZone(m, n), &m.GetZoneList()[0]) << n;
    for (int n = 3; n <= 5; ++n)
        EXPECT_EQ(&CDecodeLegacy::GetZone(m, n), &m.GetZoneList()[1]) << n;
    // A stroke beyond the last one yields a default zone with every value zero.
    const SMapAttributes::SZoneParams& none = CDecodeLegacy::GetZone(m, 6);
    EXPECT_EQ(none.GetRootKey(), 0u);
    EXPECT_EQ(none.GetNoteExtend(), 0);
    EXPECT_EQ(none.GetZoneMode(), kZoneMode0);
    EXPECT_EQ(none.GetStrokeCnt(), 0u);
}
