#include "Brask/Codec/Util/SmpName.h"

#include <gtest/gtest.h>

using namespace Brask::Codec::Util;

namespace {

// Placeholders the caller pre-sets; a part or number that no rule reaches keeps them.
const char* const kP1 = "<p1>";
const char* const kP2 = "<p2>";
const char* const kP3 = "<p3>";
constexpr unsigned kFirst = 777;
constexpr unsigned kSecond = 888;

struct SplitCase {
    const char* name;
    const char* part1;
    const char* part2;
    const char* part3;
    unsigned first;
    unsigned second;
};

const SplitCase kCases[] = {
    // Worked examples.
    {"Piano_Grand_Bright 1.5", "Piano", "Grand", "Bright", 1, 50},
    {"Piano_Grand_Bright 1.05", "Piano", "Grand", "Bright", 1, 5},
    {"Piano_Grand_Brightv3", "Piano", "Grand", "Bright", 1, 30},
    {"Piano_Grand_Bright.vsmp", "Piano", "Grand", "Bright", kFirst, kSecond},
    {"Grand_Bright 2.1", "Grand", kP2, "Bright", 2, 10},
    {"Grand_v2", "Grand", " ", "", 1, 20},
    {"Grand", "Grand", kP2, kP3, kFirst, kSecond},
    {"a_b_c_d", "a_b_c_d", kP2, kP3, kFirst, kSecond},
    // Only a lower-case v marks a lone version.
    {"Grand_V2", "Grand", kP2, "V2", kFirst, kSecond},
    // The extension test ignores case and drops the folders too; other
    // extensions and folders stay in the text that is split.
    {"Piano_Grand_Bright.VSMP", "Piano", "Grand", "Bright", kFirst, kSecond},
    {"/my_dir/Piano_Grand_Bright 1.5.vsmp3", "Piano", "Grand", "Bright", 1, 50},
    {"/my/Piano_Grand_Bright.wav", "/my/Piano", "Grand", "Bright.wav", kFirst, kSecond},
    {"/my_dir/a_b_c.vsmp", "a", "b", "c", kFirst, kSecond},
    {"/my_dir/a_b_c_d.vsmp", "/my_dir/a_b_c_d.vsmp", kP2, kP3, kFirst, kSecond},
    // Version suffixes with characters that are no digits.
    {"Piano_Grand_Bright x.5", "Piano", "Grand", "Bright", kFirst, 50},
    {"Piano_Grand_Bright 1.x", "Piano", "Grand", "Bright 1.x", 1, kSecond},
    {"Piano_Grand_Bright 1.0x", "Piano", "Grand", "Bright", 1, kSecond},
    {"Piano_Grand_ab", "Piano", "Grand", "ab", kFirst, kSecond},
    {"Piano_Grand_Brightva", "Piano", "Grand", "Brightva", 1, kSecond},
    {"Piano_Grand_BrightV3", "Piano", "Grand", "Bright", 1, 30},
    // Trailing blanks of part 3 go before the version is read.
    {"Piano_Grand_Bright 1.5   ", "Piano", "Grand", "Bright", 1, 50},
    {"Piano_Grand_", "Piano", "Grand", "", kFirst, kSecond},
    {"Grand_a_v2", "Grand", "a", "", 1, 20},
    {"_v2", "", " ", "", 1, 20},
    // The two-part rule: point forms, but no 'v' form and no trimming before.
    {"Grand_Bright 1.05", "Grand", kP2, "Bright", 1, 5},
    {"Grand_Brightv3", "Grand", kP2, "Brightv3", kFirst, kSecond},
    {"Grand_1.5", "Grand", kP2, "", 1, 50},
    {"Grand_Bright 1.5 ", "Grand", kP2, "Bright", 1, kSecond},
};

} // namespace

TEST(SmpName, SplitTable)
{
    for (const SplitCase& c : kCases) {
        wxString p1 = kP1, p2 = kP2, p3 = kP3;
        unsigned first = kFirst, second = kSecond;
        EXPECT_TRUE(SmpName_Split(c.name, p1, p2, p3, first, second)) << c.name;
        EXPECT_EQ(p1.ToStdString(), c.part1) << c.name;
        EXPECT_EQ(p2.ToStdString(), c.part2) << c.name;
        EXPECT_EQ(p3.ToStdString(), c.part3) << c.name;
        EXPECT_EQ(first, c.first) << c.name;
        EXPECT_EQ(second, c.second) << c.name;
    }
}

TEST(SmpName, RulesWithoutUnderscore)
{
    wxString p1 = kP1, p2 = kP2, p3 = kP3;
    unsigned first = kFirst, second = kSecond;
    EXPECT_FALSE(S_SplitSmpName_v1_2("Bright 1.5", p1, p2, p3, first, second));
    EXPECT_EQ(p1, "Bright 1.5");
    EXPECT_EQ(p2, kP2);
    p1 = kP1;
    EXPECT_FALSE(S_SplitSmpName_v3("Bright 1.5", p1, p2, first, second));
    EXPECT_EQ(p1, "Bright 1.5");
    EXPECT_EQ(p2, kP2);
    EXPECT_EQ(p3, kP3);
    EXPECT_EQ(first, kFirst);
    EXPECT_EQ(second, kSecond);

    EXPECT_TRUE(S_SplitSmpName_v1_2("a_b", p1, p2, p3, first, second));
    EXPECT_EQ(p1, "a");
    EXPECT_EQ(p2, "b");
    EXPECT_EQ(p3, kP3);
}
