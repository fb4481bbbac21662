/*
 * Checks CFileType's conversions between extension text and its numeric form: which texts give
 * equal types, how numbers and texts map to each other, and the invalid and wildcard values.
 */
#include "Brask/FileSystem/FileType.h"

#include <gtest/gtest.h>

using Brask::FileSystem::CFileType;

TEST(FileType, TextAndNumericForms)
{
    // A fifth character is dropped, so "vsmp3" is the same type as "vsmp".
    EXPECT_EQ(CFileType(wxString("vsmp3")), CFileType::s_kVSMP);
    // Unlike CFileExtension, comparison here depends on case.
    EXPECT_NE(CFileType(wxString("VSMP")), CFileType::s_kVSMP);
    EXPECT_EQ(CFileType::Ext2Type(wxString("vsp")), 0x76737000u);
    EXPECT_EQ(CFileType::Type2Ext(0x76737000u), "vsp");
    EXPECT_EQ(CFileType::Type2Ext(0x76736D70u), "vsmp");
    // Empty text gives 0, which is the invalid type with empty text.
    EXPECT_EQ(CFileType::Ext2Type(wxString()), 0u);
    EXPECT_EQ(CFileType(0u), CFileType::s_kInvalid);
    EXPECT_EQ(CFileType(0u).GetString(), "");
    EXPECT_EQ(CFileType::s_kVSP.GetType(), 0x76737000u);
    EXPECT_EQ(CFileType::s_kVSMP.GetString(), "vsmp");
    // Characters after the first zero byte are dropped.
    EXPECT_EQ(CFileType(0x76007370u), CFileType(wxString("v")));
    EXPECT_EQ(CFileType::Ext2Type("vp\0o"), 0x7670006Fu);
    EXPECT_EQ(CFileType::S_GetAllTypes().GetString(), "*");
}
