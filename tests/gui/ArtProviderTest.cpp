// The icon provider: 18 pictures at three sizes from the compiled PNG data,
// made on first request and kept, and the image list of the 16-pixel set.
#include <memory>

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/imaglist.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include "Brask/Art/ArtProvider.h"
#include "GuiTestSupport.h"

namespace {

using namespace Brask::Art;

TEST(ArtProvider, EveryIconIsAnRgbaPngOfItsSize)
{
    VektoraGuiTest::App(); // the image handlers
    for (int i = 0; i < eIconCount; ++i) {
        for (int size : {16, 32, 48}) {
            SCOPED_TRACE(testing::Message() << "icon " << i << " at " << size);
            unsigned length = 0;
            // Returns the compiled bytes of one icon at one size and writes their count through
            // the last argument.
            const unsigned char* data = CArtProvider::S_GetPngData(static_cast<EIcon>(i), size, &length);
            ASSERT_NE(data, nullptr);
            wxMemoryInputStream stream(data, length);
            wxImage image(stream, wxBITMAP_TYPE_PNG);
            ASSERT_TRUE(image.IsOk());
            EXPECT_EQ(image.GetSize(), wxSize(size, size));
            EXPECT_TRUE(image.HasAlpha());
            // A PNG's IHDR fields follow its 8-byte signature, the chunk length, the chunk type,
            // the width and the height, so byte 24 holds the bit depth and byte 25 the colour
            // type.
            EXPECT_EQ(data[25], 6) << "PNG colour type: RGBA";
            EXPECT_EQ(data[24], 8) << "8 bits a channel";
        }
    }
    unsigned length = 1;
    EXPECT_EQ(CArtProvider::S_GetPngData(eIconCount, 16, &length), nullptr);
    // 24 is not one of the three sizes the provider has data for.
    EXPECT_EQ(CArtProvider::S_GetPngData(eIconDocument, 24, &length), nullptr);
    EXPECT_EQ(length, 0u);
}

TEST(ArtProvider, BitmapsAreMadeOnceAndKept)
{
    VektoraGuiTest::App();
    CArtProvider& art = CArtProvider::Get();
    EXPECT_EQ(&CArtProvider::Get(), &art);
    const wxBitmap& piano = art.GetBitmap32(eIconPiano);
    ASSERT_TRUE(piano.IsOk());
    EXPECT_EQ(piano.GetSize(), wxSize(32, 32));
    // The same address proves that the bitmap is cached on the first request, not rebuilt.
    EXPECT_EQ(&art.GetBitmap32(eIconPiano), &piano);
    EXPECT_EQ(art.GetBitmap16(eIconBundleSynth).GetSize(), wxSize(16, 16));
    EXPECT_EQ(art.GetBitmap48(eIconDocument).GetSize(), wxSize(48, 48));
    // An icon index outside the range gives an invalid bitmap rather than a failure.
    EXPECT_FALSE(art.GetBitmap16(static_cast<EIcon>(-1)).IsOk());
    EXPECT_FALSE(art.GetBitmap48(eIconCount).IsOk());

    wxImageList* list = art.GetImageList16();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(art.GetImageList16(), list);
    // The 16-pixel list holds one image per icon.
    EXPECT_EQ(list->GetImageCount(), eIconCount);
    int width = 0, height = 0;
    list->GetSize(0, width, height);
    EXPECT_EQ(wxSize(width, height), wxSize(16, 16));

    CArtProvider::Destroy();
    CArtProvider::Destroy(); // no instance: nothing happens
    // After Destroy, Get makes a new instance, which can build bitmaps again.
    EXPECT_TRUE(CArtProvider::Get().GetBitmap16(eIconFolder).IsOk());
    // Leaves no instance behind for the tests that follow.
    CArtProvider::Destroy();
}

TEST(ArtProvider, BytesThatAreNoPngGiveAnInvalidBitmap)
{
    VektoraGuiTest::App();
    const unsigned char junk[] = {1, 2, 3, 4};
    wxLogNull quiet; // the library reports the bad image
    // Even for bytes that cannot be decoded, a bitmap object comes back, owned by the caller.
    std::unique_ptr<wxBitmap> bitmap(CreateBitmapFromPng(junk, sizeof(junk)));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_FALSE(bitmap->IsOk());
}

} // namespace
