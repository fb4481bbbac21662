// Sample categories: 18 main categories, each with its table of sub-categories,
// every name in a long and a short form; the packing of a category into one
// 32-bit code (main in bits 16..31, sub in bits 0..7, bits 8..15 zero;
// 0xFFFFFFFF elsewhere means "no category"); and a fixed display order of 24
// category pairs with an iterator over it.
//
// The tables are constant-initialised (no code runs to build them) and never
// change, so the lookups are safe from any thread. The three joined-name
// functions return a static 33-byte buffer per function that the next call of
// the same function overwrites: not safe for concurrent calls.
#pragma once

#include <cstdint>

namespace Pexa {
namespace VektSmp {

// Main category number; values above 17 are invalid but representable.
enum EMainCat : uint32_t {
    eCatUndefined = 0,
    eCatBass = 1,
    eCatDrums = 2,
    eCatFreeReeds = 3,
    eCatFX = 4,
    eCatGuitar = 5,
    eCatOrgan = 6,
    eCatPercussion = 7,
    eCatPiano = 8,
    eCatStrings = 9,
    eCatSynth = 10,
    eCatVoice = 11,
    eCatWind = 12,
    eCatOrchestral = 13,
    eCatMisc = 14,
    eCatUser = 15,
    eCatMellotron = 16,
    eCatRhythmic = 17,
};

constexpr unsigned kMainCatCnt = 18;
constexpr unsigned kCatPairCnt = 24;
constexpr unsigned kCatNameBufSize = 33; // joined names, terminator included

struct SCatName {
    const char* m_long;
    const char* m_short;
};

struct SSubCategoryTable {
    const SCatName* m_names;
    unsigned m_cnt;
};

struct SCatPair {
    EMainCat m_main = eCatUndefined;
    uint8_t m_sub = 0;

    constexpr SCatPair() = default;
    constexpr SCatPair(EMainCat main, uint8_t sub) : m_main(main), m_sub(sub) {}
    constexpr bool operator==(const SCatPair& o) const { return m_main == o.m_main && m_sub == o.m_sub; }
    constexpr bool operator!=(const SCatPair& o) const { return !(*this == o); }
};

extern const SCatName s_kCategoryName[kMainCatCnt];
extern const SSubCategoryTable s_kSubCategory[kMainCatCnt];
extern const SCatName s_kCategoryUndefined[1];
extern const SCatName s_kCategoryBass[4];
extern const SCatName s_kCategoryDrums[4];
extern const SCatName s_kCategoryFreeReeds[4];
extern const SCatName s_kCategoryFX[1];
extern const SCatName s_kCategoryGuitar[4];
extern const SCatName s_kCategoryOrgan[4];
extern const SCatName s_kCategoryPercussion[3];
extern const SCatName s_kCategoryPiano[4];
extern const SCatName s_kCategoryStrings[4];
extern const SCatName s_kCategorySynth[8];
extern const SCatName s_kCategoryVoice[3];
extern const SCatName s_kCategoryWind[3];
extern const SCatName s_kCategoryOrchestral[1];
extern const SCatName s_kCategoryMisc[1];
extern const SCatName s_kCategoryUser[1];
extern const SCatName s_kCategoryMellotron[1];
extern const SCatName s_kCategoryRhythmic[1];
// Display order; a pair's position is its category index.
extern const SCatPair s_kCatPair[kCatPairCnt];

// Names. "" for a main category above 17; "Error" for an invalid sub-category.
const char* GetMainCategoryName(EMainCat main, bool shortName);
const char* GetSubCategoryName(EMainCat main, uint8_t sub, bool shortName);
unsigned GetSubCategoryCnt(EMainCat main);

// Joined names in a static buffer (see above). Long and Shorter join the main
// and sub name with one blank (none when the sub name is empty); Short joins
// the short names without a blank.
const char* GetCategoryNameLong(EMainCat main, uint8_t sub, bool mainFirst);
const char* GetCategoryNameShorter(EMainCat main, uint8_t sub, bool mainFirst);
const char* GetCategoryNameShort(EMainCat main, uint8_t sub, bool mainFirst);

// Codes.
uint32_t EncodeCategory(EMainCat main, uint8_t sub);
void DecodeCategory(uint32_t code, EMainCat& main, uint8_t& sub);
// Position in the display order; 23 (Undefined) for a pair not in it.
unsigned GetCatIndex(uint32_t code);
// True when a sorts before b in the display order.
bool CompareCategory(uint32_t a, uint32_t b);
bool IsCategoryValid(uint32_t code);

// A position in the display order.
class CCatIterator {
public:
    explicit CCatIterator(unsigned pos = 0) : m_pos(pos) {}
    explicit CCatIterator(const SCatPair& pair); // position 0 when not listed

    static CCatIterator Begin() { return CCatIterator(0u); }
    static CCatIterator End() { return CCatIterator(kCatPairCnt); }
    static unsigned GetCnt() { return kCatPairCnt; }

    bool IsOk() const { return m_pos < kCatPairCnt; }
    // The pair at the position; a position past the end yields Undefined (0, 0).
    SCatPair operator*() const;
    CCatIterator& operator++()
    {
        ++m_pos;
        return *this;
    }
    CCatIterator& operator--()
    {
        --m_pos;
        return *this;
    }
    bool operator==(const CCatIterator& o) const { return m_pos == o.m_pos; }
    bool operator!=(const CCatIterator& o) const { return m_pos != o.m_pos; }
    unsigned GetPos() const { return m_pos; }

private:
    unsigned m_pos;
};

} // namespace VektSmp
} // namespace Pexa
