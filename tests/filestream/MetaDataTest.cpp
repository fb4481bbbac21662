/*
 * Checks CMetaData: the all-ones and invalid values of an empty record, and the argument order of
 * the full constructor (bank, entry, name, CRC, size, type, date, version, category). It also
 * checks the lazy CRC hook. An unknown CRC makes GetCRC ask the hook. A successful answer is
 * stored, so the hook is not asked again. A failing answer leaves the CRC unknown, and each later
 * call asks again.
 */
#include "Brask/FileStream/MetaData.h"

#include "ContainerBytes.h"

#include <gtest/gtest.h>

using Brask::FileStream::CMetaData;
using Brask::FileSystem::CFileType;

namespace {

// Fails with a nonzero code exactly when its answer is kNone. It counts every call so the tests
// can see when the record asks.
class CCountingHook : public CMetaData::ILazyCRC {
public:
    int LazyCRC_GetCRC(uint32_t* crc) override
    {
        ++calls;
        *crc = answer;
        return answer == CMetaData::kNone ? 3 : 0;
    }
    int calls = 0;
    uint32_t answer = 0x12345678;
};

} // namespace

TEST(MetaData, DefaultsAndFullConstructor)
{
    const CMetaData md;
    EXPECT_EQ(md.GetBank(), 0xFFFFFFFFu);
    EXPECT_EQ(md.GetEntry(), 0xFFFFFFFFu);
    EXPECT_TRUE(md.GetName().empty());
    EXPECT_EQ(md.GetCRC(), 0xFFFFFFFFu);
    EXPECT_EQ(md.GetSize(), 0xFFFFFFFFu);
    EXPECT_EQ(md.GetFileType(), CFileType::s_kInvalid);
    EXPECT_FALSE(md.GetDate().IsValid());
    EXPECT_EQ(md.GetVersion(), 0xFFFFFFFFu);
    EXPECT_EQ(md.GetCategory(), 0xFFFFFFFFu);
    EXPECT_EQ(md.GetLazyCRC(), &CMetaData::s_defaultHook);

    const wxDateTime date(1, wxDateTime::Jan, 2020);
    const CMetaData full(1, 2, "name", 3, 4, CFileType::s_kVSMP, date, 5, 6);
    EXPECT_EQ(full.GetBank(), 1u);
    EXPECT_EQ(full.GetEntry(), 2u);
    EXPECT_EQ(full.GetName(), "name");
    EXPECT_EQ(full.GetCRC(), 3u);
    EXPECT_EQ(full.GetSize(), 4u);
    EXPECT_EQ(full.GetFileType(), CFileType::s_kVSMP);
    EXPECT_EQ(full.GetDate(), date);
    EXPECT_EQ(full.GetVersion(), 5u);
    EXPECT_EQ(full.GetCategory(), 6u);
    EXPECT_EQ(full.GetLazyCRC(), &CMetaData::s_defaultHook);
}

TEST(MetaData, UnknownCRCAsksTheHookAndKeepsItsAnswer)
{
    CMetaData md;
    EXPECT_EQ(md.GetCRC(), 0xFFFFFFFFu); // default hook: still unknown
    EXPECT_EQ(md.GetCRC(), 0xFFFFFFFFu);

    // Passing null puts back the shared default hook rather than leaving the record without one.
    md.SetLazyCRC(nullptr);
    EXPECT_EQ(md.GetLazyCRC(), &CMetaData::s_defaultHook);
    EXPECT_EQ(md.GetCRC(), 0xFFFFFFFFu);

    CCountingHook hook;
    md.SetLazyCRC(&hook);
    const CMetaData copy = md; // copies carry the hook
    EXPECT_EQ(copy.GetLazyCRC(), &hook);
    EXPECT_EQ(md.GetCRC(), 0x12345678u);
    EXPECT_EQ(md.GetCRC(), 0x12345678u);
    EXPECT_EQ(hook.calls, 1); // the answer is stored in the record

    // A known CRC never asks; a failing hook leaves the CRC unknown.
    md.SetCRC(7);
    EXPECT_EQ(md.GetCRC(), 7u);
    hook.answer = CMetaData::kNone;
    md.SetCRC(CMetaData::kNone);
    EXPECT_EQ(md.GetCRC(), 0xFFFFFFFFu);
    EXPECT_EQ(md.GetCRC(), 0xFFFFFFFFu);
    // One call stored the answer, then two failed asks came after kNone; while the CRC was 7,
    // nothing was asked.
    EXPECT_EQ(hook.calls, 3);

    uint32_t crc = 0;
    // The default hook reports success yet hands back the all-ones value, so the CRC stays
    // unknown.
    EXPECT_EQ(CMetaData::s_defaultHook.LazyCRC_GetCRC(&crc), 0);
    EXPECT_EQ(crc, 0xFFFFFFFFu);
}
