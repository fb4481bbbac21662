/*
 * Checks the sample-category tables: the long and short names of the 18 main categories and their
 * sub-categories, names joined in three styles, and the packing of a main and sub category into
 * one code. It also checks a fixed 24-entry order that drives GetCatIndex, CompareCategory,
 * IsCategoryValid and CCatIterator. Out-of-range mains and subs are probed to pin down the empty
 * and "Error" results. The joined-name functions return static buffers, and the tests check which
 * calls overwrite them.
 */
#include "Pexa/SampCategory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Pexa::VektSmp;

namespace {
// Casts any number, including values past the last category, so out-of-range lookups can be
// probed.
EMainCat Main(unsigned v)
{
    return static_cast<EMainCat>(v);
}
} // namespace

TEST(SampCategory, NamesExactly)
{
    const char* const longNames[18] = {
        "Undefined", "Bass",  "Drums",     "Accordion/Harm ", "FX",    "Guitar/Ethnic Str", "Organ",
        "Perc",      "Piano", "Strings",   "Synth",           "Choir", "Wind/Brass ",       "Orchestral",
        "Misc",      "User",  "Mellotron", "Rhythmic"};
    const char* const shortNames[18] = {"Undef", "Bass",    "Drums", "Accord/Harm", "FX",    "Guitar",
                                        "Organ", "Perc",    "Piano", "Strings",     "Syn",   "Choir",
                                        "Wind",  "Orchest", "Misc",  "User",        "Mello", "Rhythm"};
    const unsigned counts[18] = {1, 4, 4, 4, 1, 4, 4, 3, 4, 4, 8, 3, 3, 1, 1, 1, 1, 1};
    for (unsigned m = 0; m < 18; ++m) {
        EXPECT_STREQ(GetMainCategoryName(Main(m), false), longNames[m]) << m;
        EXPECT_STREQ(GetMainCategoryName(Main(m), true), shortNames[m]) << m;
        EXPECT_EQ(GetSubCategoryCnt(Main(m)), counts[m]) << m;
        // A sub index equal to the count is the first one past the end and gives "Error".
        EXPECT_STREQ(GetSubCategoryName(Main(m), static_cast<uint8_t>(counts[m]), false), "Error") << m;
    }
    // An out-of-range main gives an empty name and zero sub-categories, but its sub lookup still
    // gives "Error".
    EXPECT_STREQ(GetMainCategoryName(Main(18), false), "");
    EXPECT_STREQ(GetMainCategoryName(Main(0xFFFF), true), "");
    EXPECT_EQ(GetSubCategoryCnt(Main(18)), 0u);
    EXPECT_STREQ(GetSubCategoryName(Main(18), 0, false), "Error");
    EXPECT_STREQ(GetSubCategoryName(eCatSynth, 8, true), "Error");

    // Sub-category names: "long/short" per entry, both forms checked.
    const std::vector<std::vector<std::string>> subs = {
        {"/"},
        {"/", "Acoustic/", "Electric/", "Synth/"},
        {"/", "Acoustic/", "Electric/", "Loops/"},
        {"/", "Accordion/", "Harmonica/", "Organ/"},
        {"/"},
        {"/", "Acoustic/", "Electric/", "Traditional/"},
        {"/", "Pipe/", "Transistor/", "Tonewheel/"},
        {"/", "Chromatic/Chromatic", "Percussive/"},
        {"/", "Acoustic/", "Electric/", "Synth/"},
        {"/", "Solo/Solo", "Ensemble/Ens", "Analog/Ana"},
        {"Misc/Misc", "Pad/Pad", "FX/FX", "Bass/Bass", "Classic/Cla", "Rhythmic/Rhy", "Brass/Bra", "Lead/Lead"},
        {"/", "Solo/Solo", "Ensemble/Ens"},
        {"/", "Solo/Solo", "Ens/Ens"},
        {"/"},
        {"/"},
        {"/"},
        {"/"},
        {"/"},
    };
    for (unsigned m = 0; m < 18; ++m) {
        ASSERT_EQ(subs[m].size(), counts[m]);
        for (unsigned s = 0; s < counts[m]; ++s) {
            // Joining with '/' makes an empty long or short name visible in the comparison.
            const std::string got = std::string(GetSubCategoryName(Main(m), static_cast<uint8_t>(s), false)) + "/" +
                GetSubCategoryName(Main(m), static_cast<uint8_t>(s), true);
            EXPECT_EQ(got, subs[m][s]) << m << "," << s;
        }
    }
}

TEST(SampCategory, JoinedNames)
{
    EXPECT_STREQ(GetCategoryNameLong(eCatPiano, 1, true), "Piano Acoustic");
    EXPECT_STREQ(GetCategoryNameLong(eCatPiano, 1, false), "Acoustic Piano");
    // Sub 0 of Piano has an empty long name, so no blank is added.
    EXPECT_STREQ(GetCategoryNameLong(eCatPiano, 0, false), "Piano");
    EXPECT_STREQ(GetCategoryNameLong(eCatWind, 1, true), "Wind/Brass  Solo"); // the main name's own blank stays
    // The Short style joins the two names without a blank and the Shorter style joins them with
    // one; the flag puts the main name first when true.
    EXPECT_STREQ(GetCategoryNameShort(eCatSynth, 1, true), "SynPad");
    EXPECT_STREQ(GetCategoryNameShort(eCatSynth, 1, false), "PadSyn");
    EXPECT_STREQ(GetCategoryNameShorter(eCatSynth, 1, true), "Syn Pad");
    EXPECT_STREQ(GetCategoryNameShorter(eCatSynth, 1, false), "Pad Syn");
    // Piano sub 1 has an empty short name, so the Shorter style gives just the main's short name,
    // with no blank.
    EXPECT_STREQ(GetCategoryNameShorter(eCatPiano, 1, true), "Piano");
    EXPECT_STREQ(GetCategoryNameShorter(eCatPiano, 1, false), "Piano");

    // Invalid sub-category and main category.
    EXPECT_STREQ(GetCategoryNameLong(eCatPiano, 4, true), "Piano Error");
    EXPECT_STREQ(GetCategoryNameShort(eCatPiano, 4, false), "ErrorPiano");
    // An empty main name joined to the sub lookup's "Error" keeps the blank at whichever side the
    // main name would have taken.
    EXPECT_STREQ(GetCategoryNameLong(Main(18), 0, true), " Error");
    EXPECT_STREQ(GetCategoryNameLong(Main(18), 0, false), "Error ");
    EXPECT_STREQ(GetCategoryNameShorter(Main(40), 0, true), " Error");
    EXPECT_STREQ(GetCategoryNameShorter(Main(40), 0, false), "Error ");
    // With no blank, the empty main name leaves just "Error" in both orders.
    EXPECT_STREQ(GetCategoryNameShort(Main(18), 0, true), "Error");
    EXPECT_STREQ(GetCategoryNameShort(Main(18), 0, false), "Error");

    // The longest joined name fits the 33-byte buffer whole.
    const char* longest = GetCategoryNameLong(eCatGuitar, 3, true);
    EXPECT_STREQ(longest, "Guitar/Ethnic Str Traditional");
    EXPECT_EQ(std::strlen(longest), 29u);
    EXPECT_STREQ(GetCategoryNameLong(eCatGuitar, 3, false), "Traditional Guitar/Ethnic Str");

    // Each function has its own buffer, overwritten by its next call only.
    const char* a = GetCategoryNameLong(eCatPiano, 1, true);
    const char* b = GetCategoryNameShort(eCatSynth, 1, true);
    EXPECT_STREQ(a, "Piano Acoustic");
    EXPECT_STREQ(b, "SynPad");
    // The Long function returns the same buffer pointer again, and the new text replaces what a
    // pointed to.
    EXPECT_EQ(GetCategoryNameLong(eCatBass, 2, true), a);
    EXPECT_STREQ(a, "Bass Electric");
}

TEST(SampCategory, CodesAndOrder)
{
    // The main category goes in bits 16 and up and the sub in the low byte: 10 << 16 | 4 =
    // 0x000A0004.
    EXPECT_EQ(EncodeCategory(eCatSynth, 4), 0x000A0004u);
    EMainCat main = eCatUndefined;
    uint8_t sub = 0;
    DecodeCategory(0x000A0004u, main, sub);
    EXPECT_EQ(main, eCatSynth);
    EXPECT_EQ(sub, 4);
    DecodeCategory(0x000A7F04u, main, sub); // bits 8..15 play no role
    EXPECT_EQ(main, eCatSynth);
    EXPECT_EQ(sub, 4);
    EXPECT_EQ(GetCatIndex(0x000A7F04u), GetCatIndex(0x000A0004u));

    // Lists the pairs in their ranking order, so pair i must get index i; Strings sub 2 comes
    // first and Undefined last.
    const unsigned pairs[24][2] = {{9, 2},  {9, 1},  {12, 2}, {12, 1}, {13, 0}, {1, 0},  {5, 0},  {7, 1},
                                   {8, 0},  {6, 0},  {3, 0},  {11, 0}, {9, 3},  {16, 0}, {10, 4}, {10, 1},
                                   {10, 7}, {10, 3}, {17, 0}, {2, 0},  {4, 0},  {14, 0}, {15, 0}, {0, 0}};
    for (unsigned i = 0; i < 24; ++i) {
        const uint32_t code = EncodeCategory(Main(pairs[i][0]), static_cast<uint8_t>(pairs[i][1]));
        EXPECT_EQ(GetCatIndex(code), i);
        EXPECT_TRUE(IsCategoryValid(code)) << i;
    }

    const uint32_t undefined = EncodeCategory(eCatUndefined, 0);
    const uint32_t unlisted = EncodeCategory(eCatPiano, 3);
    // An unlisted pair and an all-ones code share index 23 with Undefined.
    EXPECT_EQ(GetCatIndex(unlisted), 23u);
    EXPECT_EQ(GetCatIndex(0xFFFFFFFFu), 23u);
    // Equal indices mean that neither category sorts before the other.
    EXPECT_FALSE(CompareCategory(undefined, unlisted));
    EXPECT_FALSE(CompareCategory(unlisted, undefined));
    EXPECT_TRUE(IsCategoryValid(undefined));
    EXPECT_FALSE(IsCategoryValid(unlisted));
    EXPECT_FALSE(IsCategoryValid(0xFFFFFFFFu));

    const uint32_t stringsEns = EncodeCategory(eCatStrings, 2);
    const uint32_t piano = EncodeCategory(eCatPiano, 0);
    // Strings sub 2 has index 0 and Piano has index 8, so Strings sorts first.
    EXPECT_TRUE(CompareCategory(stringsEns, piano));
    EXPECT_FALSE(CompareCategory(piano, stringsEns));
}

TEST(SampCategory, Iterator)
{
    EXPECT_EQ(CCatIterator::GetCnt(), 24u);
    unsigned n = 0;
    for (CCatIterator it = CCatIterator::Begin(); it != CCatIterator::End(); ++it, ++n) {
        ASSERT_TRUE(it.IsOk());
        // The iterator walks s_kCatPair in the same ranking order that GetCatIndex uses.
        EXPECT_EQ(*it, s_kCatPair[n]);
        EXPECT_EQ(GetCatIndex(EncodeCategory((*it).m_main, (*it).m_sub)), n);
    }
    EXPECT_EQ(n, 24u);
    EXPECT_FALSE(CCatIterator::End().IsOk());
    EXPECT_EQ(*CCatIterator::End(), SCatPair()); // past the end: the default pair, no read outside

    CCatIterator piano(SCatPair(eCatPiano, 0));
    // Piano sub 0 sits at position 8 of the order.
    EXPECT_EQ(piano, CCatIterator(8u));
    --piano;
    // Position 7 holds the pair {7, 1}.
    EXPECT_EQ(*piano, SCatPair(eCatPercussion, 1));
    // An unlisted pair starts the iterator at the beginning, even though GetCatIndex ranks it 23.
    EXPECT_EQ(CCatIterator(SCatPair(eCatPiano, 3)), CCatIterator::Begin());
    EXPECT_EQ(*CCatIterator(SCatPair()), SCatPair(eCatUndefined, 0));
    // The default pair equals Undefined sub 0, which is the last position.
    EXPECT_EQ(CCatIterator(SCatPair()).GetPos(), 23u);
}
