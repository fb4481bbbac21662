// Legacy zone resolution. Files of formats 1 and 2 have no key zones: the map
// lists strokes with a note extend (and, in format 2, a zone mode), the format-1
// common section carries an allocator mode that implies the zone mode, and each
// stroke section carries its root key. CDecodeLegacy collects these pieces while
// the sections of one legacy file are read, in whatever order, and finally adds
// one zone per stroke to the attribute model.
//
// The current object belongs to the decode in progress: the decoder binds its
// own slot to the calling thread around each of its steps (CBinding), and the
// section readers it calls reach the object through S_Create, S_Get and
// S_Dispose. Without a binding these work on a slot of the calling thread's
// own. So legacy files may be decoded at the same time, each with its object.
//
// Threads: SetRootKey is called from the decoder's worker threads (each bound
// to the same decoder) and holds the object's lock; every other operation runs
// on one thread while no stroke of that decode is being decoded.
#pragma once

#include "Brask/Codec/Attributes.h"
#include "Brask/Codec/SmpCodec.h"
#include "Pexa/SampLib.h"

#include <memory>
#include <mutex>
#include <vector>

namespace Brask {
namespace Codec {

class CDecodeLegacy {
public:
    struct SZoneTemp {
        SMapAttributes::SZoneParams zone;
        unsigned strokeId;

        SZoneTemp() : zone(0), strokeId(0) {}
    };

    explicit CDecodeLegacy(const SCodec& codec) : m_codec(codec) {}
    CDecodeLegacy(const CDecodeLegacy&) = delete;
    CDecodeLegacy& operator=(const CDecodeLegacy&) = delete;

    // Makes the calling thread's current slot refer to a conversion's slot
    // while the binding exists; bindings nest.
    class CBinding {
    public:
        explicit CBinding(std::unique_ptr<CDecodeLegacy>& slot);
        ~CBinding();
        CBinding(const CBinding&) = delete;
        CBinding& operator=(const CBinding&) = delete;

    private:
        std::unique_ptr<CDecodeLegacy>* m_previous;
    };

    // Makes a new current object for the codec, destroying any previous one.
    static CDecodeLegacy* S_Create(const SCodec& codec);
    // The current object, or null.
    static CDecodeLegacy* S_Get();
    static void S_Dispose();

    const SCodec& GetCodec() const { return m_codec; }

    void SetAllocMode(Pexa::VektSmp::EAllocatorMode mode) { m_allocMode = mode; }
    Pexa::VektSmp::EAllocatorMode GetAllocMode() const { return m_allocMode; }
    // The zone mode the stored allocator mode implies.
    Pexa::VektSmp::EZoneMode GetZoneMode() const { return S_ZoneModeOf(m_allocMode); }

    void Add(unsigned strokeId, int noteExtend, Pexa::VektSmp::EZoneMode zoneMode);
    void Add(unsigned strokeId, int noteExtend) { Add(strokeId, noteExtend, GetZoneMode()); }
    // The first pending zone of that stroke gets the root key; thread-safe.
    void SetRootKey(unsigned strokeId, int rootKey);
    void Reset();
    // Adds one zone per pending zone, in order, each with a stroke count of 1.
    void Resolve(CAttributes* attributes);

    size_t GetPendingCnt() const { return m_zones.size(); }
    const SZoneTemp& GetPending(size_t i) const { return m_zones[i]; }

    // These read only the map, so the writers use them without a current object.
    static Pexa::VektSmp::EAllocatorMode GetAllocMode(const SMapAttributes& map);
    static Pexa::VektSmp::EAllocatorMode GetAllocMode(Pexa::VektSmp::EZoneMode zoneMode);
    // The first zone at which the running sum of stroke counts reaches n, or an
    // all-zero zone when none does.
    static const SMapAttributes::SZoneParams& GetZone(const SMapAttributes& map, int n);

    static Pexa::VektSmp::EZoneMode S_ZoneModeOf(Pexa::VektSmp::EAllocatorMode mode);

private:
    SCodec m_codec;
    std::vector<SZoneTemp> m_zones;
    Pexa::VektSmp::EAllocatorMode m_allocMode = Pexa::VektSmp::kAllocatorMode0;
    std::mutex m_lock; // guards m_zones during SetRootKey

    // The current slot: the bound one, else the thread's own s_pSelf.
    static std::unique_ptr<CDecodeLegacy>& S_Slot();

    static thread_local std::unique_ptr<CDecodeLegacy>* s_pBound;
    static thread_local std::unique_ptr<CDecodeLegacy> s_pSelf;
    static const SMapAttributes::SZoneParams s_dummy;
};

namespace VQ1 {
// Resolves the zones of the current legacy object (nothing when there is none).
void DecodeLegacy_Resolve(CAttributes* attributes);
void DecodeLegacy_Dispose();
} // namespace VQ1

} // namespace Codec
} // namespace Brask
