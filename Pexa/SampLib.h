// Vocabulary of the instrument description shared by the attribute model and
// the section stream: zone, allocator and stroke kinds, the section header
// record with the tag and version of every section per stream format, and the
// two preset records (the 9-parameter form of formats 1 and 2, the
// 24-parameter form of format 3) with the conversion between them.
//
// Everything here is a plain value or a compile-time constant; the functions
// keep no state and may be called from any thread.
#pragma once

#include <cstdint>

namespace Pexa {
namespace VektSmp {

// The enumerations carry whatever byte a file holds (values are not
// range-checked when read), so each has a fixed underlying type.
enum EZoneMode : uint32_t {
    kZoneMode0 = 0,
    kZoneMode1 = 1,
    kZoneMode2 = 2,
};

enum EAllocatorMode : uint32_t {
    kAllocatorMode0 = 0,
    kAllocatorMode1 = 1,
    kAllocatorMode2 = 2,
};

// Kind of a stroke; stored in 8 bits and carried through uninterpreted.
enum EStrokeType : uint8_t {
    kStrokeType0 = 0,
};

// Tag value of a section: its ASCII characters, first character most
// significant (a 3-character tag fills the low 24 bits).
constexpr uint32_t MakeTag(char a, char b, char c)
{
    return (uint32_t(uint8_t(a)) << 16) | (uint32_t(uint8_t(b)) << 8) | uint32_t(uint8_t(c));
}
constexpr uint32_t MakeTag(char a, char b, char c, char d)
{
    return (uint32_t(uint8_t(a)) << 24) | MakeTag(b, c, d);
}

constexpr uint32_t kSectionAnySize = 0xFFFFFFFFu;

struct SSectionHeader {
    uint32_t tag;
    uint32_t version;
    uint32_t size; // payload plus padding; kSectionAnySize in a search key

    constexpr SSectionHeader() : tag(0), version(0), size(kSectionAnySize) {}
    constexpr SSectionHeader(uint32_t t, uint32_t v) : tag(t), version(v), size(kSectionAnySize) {}
    constexpr SSectionHeader(uint32_t t, uint32_t v, uint32_t s) : tag(t), version(v), size(s) {}
};

constexpr uint32_t kTagVQS = MakeTag('V', 'Q', 'S');
constexpr uint32_t kTagVSMP = MakeTag('V', 'S', 'M', 'P');
constexpr uint32_t kTagCommon = MakeTag('h', 'd', 'r');
constexpr uint32_t kTagMap = MakeTag('m', 'a', 'p');
constexpr uint32_t kTagStroke = MakeTag('s', 't', 'k');
constexpr uint32_t kTagProgram = MakeTag('p', 'a', 'r');
constexpr uint32_t kTagPreset = MakeTag('s', 't', 'y');
constexpr uint32_t kTagCategory = MakeTag('c', 'a', 't');
constexpr uint32_t kTagMeta = MakeTag('m', 'e', 't', 'a');

inline constexpr SSectionHeader kSecVektSmp_f1{kTagVQS, 8, 0};
inline constexpr SSectionHeader kSecVektSmp_f2{kTagVQS, 11, 0};
inline constexpr SSectionHeader kSecVektSmp_f3{kTagVSMP, 30, 4};
inline constexpr SSectionHeader kSecCommon_f1{kTagCommon, 8};
inline constexpr SSectionHeader kSecCommon_f2{kTagCommon, 9};
inline constexpr SSectionHeader kSecCommon_f3{kTagCommon, 10};
inline constexpr SSectionHeader kSecMap_f1{kTagMap, 9};
inline constexpr SSectionHeader kSecMap_f2{kTagMap, 10};
inline constexpr SSectionHeader kSecMap_f3{kTagMap, 12};
inline constexpr SSectionHeader kSecStroke_f1{kTagStroke, 8};
inline constexpr SSectionHeader kSecStroke_f2{kTagStroke, 9};
inline constexpr SSectionHeader kSecStroke_f3{kTagStroke, 10};
inline constexpr SSectionHeader kSecProgram_f1{kTagProgram, 9};
inline constexpr SSectionHeader kSecPreset_f1{kTagPreset, 5};
inline constexpr SSectionHeader kSecPreset_f2{kTagPreset, 5};
inline constexpr SSectionHeader kSecPreset_f3{kTagPreset, 7};
inline constexpr SSectionHeader kSecCategory_f1{kTagCategory, 4};
inline constexpr SSectionHeader kSecCategory_f2{kTagCategory, 5};
inline constexpr SSectionHeader kSecCategory_f3{kTagCategory, 7};
inline constexpr SSectionHeader kSecMeta_f3{kTagMeta, 1};

// Older preset record of formats 1 and 2: nine parameters, all 0.
struct SPreset5 {
    static constexpr int kParamCnt = 9;
    uint32_t param[kParamCnt] = {};
};

// Preset record of the attribute model: 24 parameters carried without
// interpretation; the constructor gives the values a new instrument starts with.
struct SPreset7 {
    static constexpr int kParamCnt = 24;
    uint32_t param[kParamCnt];

    SPreset7() { SetInitial(); }
    void SetInitial();
};

// Turns an old preset into the 24-parameter form (result starts from the
// initial values; parameters 2, 6, 7 and 8 of the old record are not used).
void Convert(const SPreset5& old, SPreset7& result);

} // namespace VektSmp
} // namespace Pexa
