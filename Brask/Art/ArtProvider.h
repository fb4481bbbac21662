// The framework's store of small icons: 18 pictures compiled into the program
// as PNG data at 16, 32 and 48 pixels (Resources/icons, drawn by
// Resources/draw_art.py). A bitmap is decoded on its first request and kept;
// the image list of the 16-pixel set (position i is icon i) is built on its
// first request. One process-wide instance, made by Get and deleted by
// Destroy (the application base calls it at exit).
//
// Threads: GUI thread only (bitmaps are made lazily without a lock).
#pragma once

#include <wx/bitmap.h>

class wxImageList;

namespace Brask {
namespace Art {

enum EIcon : int {
    eIconDocument = 0,
    eIconBundle = 1,
    eIconWarning = 2,
    eIconTip = 3,
    eIconFolder = 4,
    eIconSettings = 5,
    eIconPiano = 6,
    eIconSample = 7,
    eIconBackup = 8,
    eIconFactory = 9,
    eIconProgram = 10,
    eIconPerformance = 11,
    eIconSynth = 12,
    eIconList = 13,
    eIconDrawbars = 14,
    eIconBundleProgram = 15,
    eIconBundlePerformance = 16,
    eIconBundleSynth = 17,
    eIconCount = 18,
};

// A new bitmap of the screen's depth from PNG bytes (the caller owns it); an
// invalid bitmap when the bytes are no PNG.
wxBitmap* CreateBitmapFromPng(const unsigned char* data, unsigned length);

class CArtProvider {
public:
    static CArtProvider& Get();
    static void Destroy();

    CArtProvider(const CArtProvider&) = delete;
    CArtProvider& operator=(const CArtProvider&) = delete;

    // The provider keeps the bitmaps. An identifier out of range gives wxNullBitmap.
    const wxBitmap& GetBitmap16(EIcon icon);
    const wxBitmap& GetBitmap32(EIcon icon);
    const wxBitmap& GetBitmap48(EIcon icon);
    wxImageList* GetImageList16();

    // The compiled PNG data of an icon at 16, 32 or 48 pixels (null otherwise).
    static const unsigned char* S_GetPngData(EIcon icon, int size, unsigned* length);

private:
    CArtProvider() = default;
    ~CArtProvider();

    const wxBitmap& GetBitmap(wxBitmap** bitmaps, EIcon icon, int size);

    static CArtProvider* s_instance;

    wxImageList* m_imageList = nullptr;
    wxBitmap* m_bitmaps16[eIconCount] = {};
    wxBitmap* m_bitmaps32[eIconCount] = {};
    wxBitmap* m_bitmaps48[eIconCount] = {};
};

} // namespace Art
} // namespace Brask
