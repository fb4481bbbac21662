/*
 * Backs the static accessors with a per-thread slot and turns pending zones into map zones.
 * S_Create, S_Get and S_Dispose all go through S_Slot, so they act on the slot of the innermost
 * live CBinding, else on the thread's own. Zones are added with a note extend and a mode, root
 * keys are filled in per stroke later, and Resolve copies them into the map that AddMap returns.
 */
#include "Brask/Codec/DecodeLegacy.h"

namespace Brask {
namespace Codec {

using Pexa::VektSmp::EAllocatorMode;
using Pexa::VektSmp::EZoneMode;

thread_local std::unique_ptr<CDecodeLegacy>* CDecodeLegacy::s_pBound = nullptr;
thread_local std::unique_ptr<CDecodeLegacy> CDecodeLegacy::s_pSelf;
const SMapAttributes::SZoneParams CDecodeLegacy::s_dummy(0);

// Saving the previous pointer lets bindings nest; destroying them in reverse order restores each
// outer slot.
CDecodeLegacy::CBinding::CBinding(std::unique_ptr<CDecodeLegacy>& slot) : m_previous(s_pBound)
{
    s_pBound = &slot;
}

CDecodeLegacy::CBinding::~CBinding()
{
    s_pBound = m_previous;
}

std::unique_ptr<CDecodeLegacy>& CDecodeLegacy::S_Slot()
{
    return s_pBound ? *s_pBound : s_pSelf;
}

CDecodeLegacy* CDecodeLegacy::S_Create(const SCodec& codec)
{
    std::unique_ptr<CDecodeLegacy>& slot = S_Slot();
    // Assigning destroys the object the slot held, so pointers that S_Get returned earlier for
    // this slot no longer hold.
    slot = std::make_unique<CDecodeLegacy>(codec);
    return slot.get();
}

CDecodeLegacy* CDecodeLegacy::S_Get()
{
    return S_Slot().get();
}

void CDecodeLegacy::S_Dispose()
{
    S_Slot().reset();
}

EZoneMode CDecodeLegacy::S_ZoneModeOf(EAllocatorMode mode)
{
    switch (mode) {
    case Pexa::VektSmp::kAllocatorMode1:
    case Pexa::VektSmp::kAllocatorMode2: return Pexa::VektSmp::kZoneMode1;
    default: return Pexa::VektSmp::kZoneMode0;
    }
}

void CDecodeLegacy::Add(unsigned strokeId, int noteExtend, EZoneMode zoneMode)
{
    SZoneTemp z;
    z.zone.SetNoteExtend(noteExtend);
    z.zone.SetZoneMode(zoneMode);
    z.strokeId = strokeId;
    m_zones.push_back(z);
}

void CDecodeLegacy::SetRootKey(unsigned strokeId, int rootKey)
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (SZoneTemp& z : m_zones) {
        if (z.strokeId == strokeId) {
            // Only the first entry with that stroke id is set; a later duplicate keeps root key 0.
            z.zone.rootKey = static_cast<unsigned>(rootKey);
            return;
        }
    }
}

void CDecodeLegacy::Reset()
{
    m_zones.clear();
}

void CDecodeLegacy::Resolve(CAttributes* attributes)
{
    if (attributes == nullptr)
        return;
    SMapAttributes& map = attributes->AddMap();
    for (const SZoneTemp& z : m_zones) {
        SMapAttributes::SZoneParams zone(z.zone.GetRootKey());
        zone.SetNoteExtend(z.zone.GetNoteExtend());
        zone.SetZoneMode(z.zone.GetZoneMode());
        zone.strokeCnt = 1;
        map.AddZone(zone);
    }
}

EAllocatorMode CDecodeLegacy::GetAllocMode(const SMapAttributes& map)
{
    for (const SMapAttributes::SZoneParams& z : map.GetZoneList()) {
        // Zones in mode 2 are skipped; the first other zone decides, and a map with only mode-2
        // zones, or no zones, gives allocator mode 0.
        if (z.GetZoneMode() != Pexa::VektSmp::kZoneMode2)
            return GetAllocMode(z.GetZoneMode());
    }
    return Pexa::VektSmp::kAllocatorMode0;
}

EAllocatorMode CDecodeLegacy::GetAllocMode(EZoneMode zoneMode)
{
    return zoneMode == Pexa::VektSmp::kZoneMode1 ? Pexa::VektSmp::kAllocatorMode1 : Pexa::VektSmp::kAllocatorMode0;
}

const SMapAttributes::SZoneParams& CDecodeLegacy::GetZone(const SMapAttributes& map, int n)
{
    long long sum = 0;
    for (const SMapAttributes::SZoneParams& z : map.GetZoneList()) {
        sum += z.GetStrokeCnt();
        // Example: counts 2 and 3 give sums 2 and 5, so n = 4 returns the second zone and n = 6
        // returns the all-zero s_dummy.
        if (sum >= n)
            return z;
    }
    return s_dummy;
}

namespace VQ1 {

void DecodeLegacy_Resolve(CAttributes* attributes)
{
    if (CDecodeLegacy* self = CDecodeLegacy::S_Get())
        self->Resolve(attributes);
}

void DecodeLegacy_Dispose()
{
    CDecodeLegacy::S_Dispose();
}

} // namespace VQ1
} // namespace Codec
} // namespace Brask
