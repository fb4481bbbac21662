// Each result family's text table has a row for every code of its enum, and
// each code once. The codes are named in switches without a default below, so
// that an enumerator added later without a row here fails the build (the
// compiler's -Wswitch, an error in ./test.sh) instead of slipping by.
#include "Brask/Codec/Util/CodecResult.h"
#include "Brask/Transcode/Transcode.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using Brask::Codec::Util::EResult;
using Brask::Codec::Util::SResultTable;
using Brask::Transcode::ITranscode;

bool IsEnumerator(EResult result)
{
    // A value outside the enum matches no case and falls through to return false.
    switch (result) {
    case EResult::eSuccess:
    case EResult::eFailed:
    case EResult::eCannotOpen:
    case EResult::eFormatUnknown:
    case EResult::eExpandFailed:
    case EResult::eBandwidthTooLow:
    case EResult::eMultipleSmpInZone:
    case EResult::eCancelled:
    case EResult::eUpToDate:
    case EResult::eInvalidLoop:
    case EResult::eUnsupportedTag:
    case EResult::eUnsupportedVersion:
    case EResult::eHdrFailed:
    case EResult::eMapFailed:
    case EResult::eStrokeFailed:
    case EResult::eParamSetFailed:
    case EResult::eUnknownFailure:
    case EResult::eResultRejected:
    case EResult::eThreadStartFailed: return true;
    }
    return false;
}

bool IsEnumerator(ITranscode::EResult result)
{
    switch (result) {
    case ITranscode::EResult::eSuccess:
    case ITranscode::EResult::eFileError:
    case ITranscode::EResult::eDecodeError:
    case ITranscode::EResult::eEncodeError:
    case ITranscode::EResult::eBusy:
    case ITranscode::EResult::eCheckFailed: return true;
    }
    return false;
}

// The enum's codes, found among a generous range of values.
template <class E>
std::vector<E> Enumerators()
{
    std::vector<E> all;
    // The codes are found as values in -1000..1000, and the counts checked in the test pin how
    // many that scan must find.
    for (int value = -1000; value <= 1000; ++value) {
        if (IsEnumerator(static_cast<E>(value)))
            all.push_back(static_cast<E>(value));
    }
    return all;
}

template <class E>
void ExpectTableCoversEnum(const SResultTable<E>& table)
{
    std::set<int> rows;
    for (const auto& row : table.rows) {
        EXPECT_TRUE(IsEnumerator(row.result)) << "a row for the value " << static_cast<int>(row.result);
        // insert's second is false for a value already seen, which flags a duplicate row.
        EXPECT_TRUE(rows.insert(static_cast<int>(row.result)).second)
            << "two rows for " << static_cast<int>(row.result);
        EXPECT_NE(row.text, nullptr);
    }
    // Every scanned code must have exactly one row; with the first loop, rows and codes then match
    // one to one.
    for (const E code : Enumerators<E>())
        EXPECT_EQ(rows.count(static_cast<int>(code)), 1u) << "no row for " << static_cast<int>(code);
    // otherwise is the text for values no row covers, checked by the next test.
    EXPECT_NE(table.otherwise, nullptr);
}

TEST(ResultTables, EachTableCoversItsEnum)
{
    // 19 and 6 are the case counts of the two switches; adding an enumerator changes the switch,
    // the table and this number together.
    EXPECT_EQ(Enumerators<EResult>().size(), 19u);
    EXPECT_EQ(Enumerators<ITranscode::EResult>().size(), 6u);
    ExpectTableCoversEnum(Brask::Codec::Util::GetDecodeResultTable());
    ExpectTableCoversEnum(Brask::Codec::Util::GetEncodeResultTable());
    ExpectTableCoversEnum(Brask::Transcode::GetTranscodeResultTable());
}

TEST(ResultTables, ValuesOutsideTheEnumGetTheDefaultText)
{
    // 42, -7 and 9 lie outside their enums, so the fallback text is returned. For an unknown
    // transcode code the detail is dropped, while a known code puts its text before it, as in
    // "Encode error: detail".
    EXPECT_EQ(std::string(Brask::Codec::Util::GetDecodeResultTable().GetText(static_cast<EResult>(42))),
              "Decode failed due to unknown error");
    EXPECT_EQ(std::string(Brask::Codec::Util::GetEncodeResultTable().GetText(static_cast<EResult>(-7))),
              "Unknown encoding failure");
    EXPECT_EQ(Brask::Transcode::GetTranscodeErrorText(static_cast<ITranscode::EResult>(9), "detail"), "Unknown error");
    EXPECT_EQ(Brask::Transcode::GetTranscodeErrorText(ITranscode::EResult::eEncodeError, "detail"),
              "Encode error: detail");
}

} // namespace
