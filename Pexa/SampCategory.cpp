/*
 * Looks category names up in constant tables, joins a main and a sub name into a fixed buffer,
 * packs a category into a 32-bit code and ranks codes by a fixed display order. Each name lookup
 * checks the main number against the main table and the sub number against that main's count,
 * falling back to an empty or "Error" text. Codes are decoded to pairs and found by a linear
 * search of s_kCatPair; an unlisted pair ranks last, with Undefined.
 */
#include "Pexa/SampCategory.h"

#include <cstring>

namespace Pexa {
namespace VektSmp {

// All tables below are aggregates of string literals and addresses: constant
// initialisation, complete before any code runs.

const SCatName s_kCategoryName[kMainCatCnt] = {
    {"Undefined", "Undef"},
    {"Bass", "Bass"},
    {"Drums", "Drums"},
    {"Accordion/Harm ", "Accord/Harm"},
    {"FX", "FX"},
    {"Guitar/Ethnic Str", "Guitar"},
    {"Organ", "Organ"},
    {"Perc", "Perc"},
    {"Piano", "Piano"},
    {"Strings", "Strings"},
    {"Synth", "Syn"},
    {"Choir", "Choir"},
    {"Wind/Brass ", "Wind"},
    {"Orchestral", "Orchest"},
    {"Misc", "Misc"},
    {"User", "User"},
    {"Mellotron", "Mello"},
    {"Rhythmic", "Rhythm"},
};

// Index 0 of most sub tables has empty names, so the joined forms show the main name alone;
// Synth's index 0 is "Misc", which joins to "Synth Misc".
const SCatName s_kCategoryUndefined[1] = {{"", ""}};
const SCatName s_kCategoryBass[4] = {{"", ""}, {"Acoustic", ""}, {"Electric", ""}, {"Synth", ""}};
const SCatName s_kCategoryDrums[4] = {{"", ""}, {"Acoustic", ""}, {"Electric", ""}, {"Loops", ""}};
const SCatName s_kCategoryFreeReeds[4] = {{"", ""}, {"Accordion", ""}, {"Harmonica", ""}, {"Organ", ""}};
const SCatName s_kCategoryFX[1] = {{"", ""}};
const SCatName s_kCategoryGuitar[4] = {{"", ""}, {"Acoustic", ""}, {"Electric", ""}, {"Traditional", ""}};
const SCatName s_kCategoryOrgan[4] = {{"", ""}, {"Pipe", ""}, {"Transistor", ""}, {"Tonewheel", ""}};
// Most short sub names are empty, so Shorter and Short drop the sub: (Bass, 1) gives "Bass" there
// but "Bass Acoustic" in the long form.
const SCatName s_kCategoryPercussion[3] = {{"", ""}, {"Chromatic", "Chromatic"}, {"Percussive", ""}};
const SCatName s_kCategoryPiano[4] = {{"", ""}, {"Acoustic", ""}, {"Electric", ""}, {"Synth", ""}};
const SCatName s_kCategoryStrings[4] = {{"", ""}, {"Solo", "Solo"}, {"Ensemble", "Ens"}, {"Analog", "Ana"}};
const SCatName s_kCategorySynth[8] = {
    {"Misc", "Misc"},   {"Pad", "Pad"},      {"FX", "FX"},     {"Bass", "Bass"},
    {"Classic", "Cla"}, {"Rhythmic", "Rhy"}, {"Brass", "Bra"}, {"Lead", "Lead"},
};
const SCatName s_kCategoryVoice[3] = {{"", ""}, {"Solo", "Solo"}, {"Ensemble", "Ens"}};
const SCatName s_kCategoryWind[3] = {{"", ""}, {"Solo", "Solo"}, {"Ens", "Ens"}};
const SCatName s_kCategoryOrchestral[1] = {{"", ""}};
const SCatName s_kCategoryMisc[1] = {{"", ""}};
const SCatName s_kCategoryUser[1] = {{"", ""}};
const SCatName s_kCategoryMellotron[1] = {{"", ""}};
const SCatName s_kCategoryRhythmic[1] = {{"", ""}};

// Each count must equal the length of its array: FindSubName bounds the sub index by m_cnt alone.
const SSubCategoryTable s_kSubCategory[kMainCatCnt] = {
    {s_kCategoryUndefined, 1}, {s_kCategoryBass, 4},       {s_kCategoryDrums, 4}, {s_kCategoryFreeReeds, 4},
    {s_kCategoryFX, 1},        {s_kCategoryGuitar, 4},     {s_kCategoryOrgan, 4}, {s_kCategoryPercussion, 3},
    {s_kCategoryPiano, 4},     {s_kCategoryStrings, 4},    {s_kCategorySynth, 8}, {s_kCategoryVoice, 3},
    {s_kCategoryWind, 3},      {s_kCategoryOrchestral, 1}, {s_kCategoryMisc, 1},  {s_kCategoryUser, 1},
    {s_kCategoryMellotron, 1}, {s_kCategoryRhythmic, 1},
};

// Pairs of one main need not be in sub order: (Strings, 2) comes before (Strings, 1).
const SCatPair s_kCatPair[kCatPairCnt] = {
    {eCatStrings, 2},  {eCatStrings, 1},    {eCatWind, 2},  {eCatWind, 1},  {eCatOrchestral, 0}, {eCatBass, 0},
    {eCatGuitar, 0},   {eCatPercussion, 1}, {eCatPiano, 0}, {eCatOrgan, 0}, {eCatFreeReeds, 0},  {eCatVoice, 0},
    {eCatStrings, 3},  {eCatMellotron, 0},  {eCatSynth, 4}, {eCatSynth, 1}, {eCatSynth, 7},      {eCatSynth, 3},
    {eCatRhythmic, 0}, {eCatDrums, 0},      {eCatFX, 0},    {eCatMisc, 0},  {eCatUser, 0},       {eCatUndefined, 0},
};

namespace {

// The last pair is (Undefined, 0), so this is where unlisted codes rank.
constexpr unsigned kUndefinedIndex = kCatPairCnt - 1;
const char* const kError = "Error";

bool IsMainValid(EMainCat main)
{
    return main < kMainCatCnt;
}

const SCatName* FindSubName(EMainCat main, uint8_t sub)
{
    // Main is checked first, so s_kSubCategory is never indexed past its 18 entries.
    if (!IsMainValid(main) || sub >= s_kSubCategory[main].m_cnt)
        return nullptr;
    return &s_kSubCategory[main].m_names[sub];
}

// Fills a fixed buffer, cutting whatever does not fit: the terminator always
// stays inside the buffer.
class CNameBuffer {
public:
    explicit CNameBuffer(char* buf) : m_buf(buf) { m_buf[0] = 0; }
    void Append(const char* text)
    {
        // m_len never exceeds 32, so room cannot wrap; strnlen stops at room, so with 30 bytes
        // used a five-character text adds two and the rest is cut.
        const size_t room = kCatNameBufSize - 1 - m_len;
        const size_t n = strnlen(text, room);
        std::memcpy(m_buf + m_len, text, n);
        m_len += n;
        m_buf[m_len] = 0;
    }
    const char* Get() const { return m_buf; }

private:
    char* m_buf;
    size_t m_len = 0;
};

// The joining shared by the three forms: separator is " " or "".
const char* JoinNames(char* buf, const char* mainName, const char* subName, const char* separator, bool mainFirst)
{
    CNameBuffer out(buf);
    // Short of (Strings, 2) gives "StringsEns" main first and "EnsStrings" sub first; an empty sub
    // name leaves the main name alone, with no separator.
    if (mainFirst) {
        out.Append(mainName);
        if (*subName) {
            out.Append(separator);
            out.Append(subName);
        }
    } else if (*subName) {
        out.Append(subName);
        out.Append(separator);
        out.Append(mainName);
    } else {
        out.Append(mainName);
    }
    return out.Get();
}

const char* SubNameOrError(EMainCat main, uint8_t sub, bool shortName)
{
    const SCatName* name = FindSubName(main, sub);
    // An invalid sub still joins: (Bass, 9) gives "Bass Error" in the long form; a main above 17
    // gives an empty main name, so main first yields " Error".
    if (!name)
        return kError;
    return shortName ? name->m_short : name->m_long;
}

} // namespace

const char* GetMainCategoryName(EMainCat main, bool shortName)
{
    if (!IsMainValid(main))
        return "";
    return shortName ? s_kCategoryName[main].m_short : s_kCategoryName[main].m_long;
}

const char* GetSubCategoryName(EMainCat main, uint8_t sub, bool shortName)
{
    return SubNameOrError(main, sub, shortName);
}

unsigned GetSubCategoryCnt(EMainCat main)
{
    return IsMainValid(main) ? s_kSubCategory[main].m_cnt : 0;
}

const char* GetCategoryNameLong(EMainCat main, uint8_t sub, bool mainFirst)
{
    static char s_buf[kCatNameBufSize];
    return JoinNames(s_buf, GetMainCategoryName(main, false), SubNameOrError(main, sub, false), " ", mainFirst);
}

const char* GetCategoryNameShorter(EMainCat main, uint8_t sub, bool mainFirst)
{
    static char s_buf[kCatNameBufSize];
    return JoinNames(s_buf, GetMainCategoryName(main, true), SubNameOrError(main, sub, true), " ", mainFirst);
}

const char* GetCategoryNameShort(EMainCat main, uint8_t sub, bool mainFirst)
{
    static char s_buf[kCatNameBufSize];
    return JoinNames(s_buf, GetMainCategoryName(main, true), SubNameOrError(main, sub, true), "", mainFirst);
}

uint32_t EncodeCategory(EMainCat main, uint8_t sub)
{
    // sub is 8 bits, so bits 8..15 stay zero; main is not checked: (Synth, 4) gives 0x000A0004.
    return (static_cast<uint32_t>(main) << 16) | sub;
}

void DecodeCategory(uint32_t code, EMainCat& main, uint8_t& sub)
{
    // Bits 8..15 are dropped, so 0x000A0104 decodes to (Synth, 4) as 0x000A0004 does; 0xFFFFFFFF
    // gives main 0xFFFF and sub 0xFF.
    main = static_cast<EMainCat>(code >> 16);
    sub = static_cast<uint8_t>(code & 0xFF);
}

namespace {

// Position of the pair in the display order, or kCatPairCnt when not listed.
unsigned FindPair(const SCatPair& pair)
{
    // Linear search of the 24 pairs; the first match is taken.
    for (unsigned i = 0; i < kCatPairCnt; ++i)
        if (s_kCatPair[i] == pair)
            return i;
    return kCatPairCnt;
}

SCatPair PairOf(uint32_t code)
{
    SCatPair pair;
    DecodeCategory(code, pair.m_main, pair.m_sub);
    return pair;
}

} // namespace

unsigned GetCatIndex(uint32_t code)
{
    // Unlisted codes, 0xFFFFFFFF among them, share index 23 with (Undefined, 0).
    const unsigned pos = FindPair(PairOf(code));
    return pos < kCatPairCnt ? pos : kUndefinedIndex;
}

bool CompareCategory(uint32_t a, uint32_t b)
{
    // Equal indices compare false both ways: (Strings, 2) sorts before (Strings, 1), and two
    // unlisted codes are equivalent.
    return GetCatIndex(a) < GetCatIndex(b);
}

bool IsCategoryValid(uint32_t code)
{
    // Validity means being listed, not having a name: (Bass, 1) has a name but is not listed, so
    // it is invalid.
    return FindPair(PairOf(code)) < kCatPairCnt;
}

CCatIterator::CCatIterator(const SCatPair& pair)
{
    const unsigned pos = FindPair(pair);
    // An unlisted pair starts at the first position, not at End.
    m_pos = pos < kCatPairCnt ? pos : 0;
}

SCatPair CCatIterator::operator*() const
{
    // Decrementing from position 0 wraps m_pos to the largest unsigned, which IsOk rejects, so
    // that too yields (0, 0).
    return IsOk() ? s_kCatPair[m_pos] : SCatPair();
}

} // namespace VektSmp
} // namespace Pexa
