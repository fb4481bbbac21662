/*
 * Serves the compiled icon pictures as bitmaps. Each icon's PNG bytes at 16, 32 and 48 pixels sit
 * in a table indexed by EIcon. A bitmap is decoded on its first request and cached in the array
 * for its size, and the 16-pixel image list is built from those cached bitmaps. A single instance
 * is created lazily by Get and freed by Destroy.
 */
#include "Brask/Art/ArtProvider.h"

#include <wx/icon.h>
#include <wx/image.h>
#include <wx/imaglist.h>
#include <wx/mstream.h>

#include "ArtData.h" // generated from Resources/icons: document_16_png, ...

namespace Brask {
namespace Art {

namespace {

struct SPng {
    const unsigned char* data;
    unsigned length;
};

struct SIconData {
    SPng png16, png32, png48;
};

// The array references let the compiler take each PNG's length from the array's declared size, so
// no length is written by hand.
template <size_t N16, size_t N32, size_t N48>
constexpr SIconData MakeIcon(const unsigned char (&png16)[N16], const unsigned char (&png32)[N32],
                             const unsigned char (&png48)[N48])
{
    return {{png16, N16}, {png32, N32}, {png48, N48}};
}

// Pastes the name together with the three size suffixes, so a table entry needs only the base
// name; the table's order must follow EIcon, because lookups index it directly.
#define VEKTORA_ICON(name) MakeIcon(name##_16_png, name##_32_png, name##_48_png)

// Indexed by EIcon.
const SIconData kIcons[eIconCount] = {
    VEKTORA_ICON(document),
    VEKTORA_ICON(bundle),
    VEKTORA_ICON(warning),
    VEKTORA_ICON(tip),
    VEKTORA_ICON(folder),
    VEKTORA_ICON(settings),
    VEKTORA_ICON(piano),
    VEKTORA_ICON(sample),
    VEKTORA_ICON(backup),
    VEKTORA_ICON(factory),
    VEKTORA_ICON(program),
    VEKTORA_ICON(performance),
    VEKTORA_ICON(synth),
    VEKTORA_ICON(list),
    VEKTORA_ICON(drawbars),
    VEKTORA_ICON(bundle_program),
    VEKTORA_ICON(bundle_performance),
    VEKTORA_ICON(bundle_synth),
};

#undef VEKTORA_ICON

bool InRange(EIcon icon)
{
    // Catches values cast from arbitrary ints, which the enum type alone does not prevent.
    return icon >= 0 && icon < eIconCount;
}

} // namespace

wxBitmap* CreateBitmapFromPng(const unsigned char* data, unsigned length)
{
    wxMemoryInputStream stream(data, length);
    wxImage image;
    if (!image.LoadFile(stream, wxBITMAP_TYPE_PNG, 0))
        return new wxBitmap;
    return new wxBitmap(image, wxBITMAP_SCREEN_DEPTH);
}

CArtProvider* CArtProvider::s_instance = nullptr;

CArtProvider& CArtProvider::Get()
{
    if (!s_instance)
        s_instance = new CArtProvider;
    return *s_instance;
}

void CArtProvider::Destroy()
{
    delete s_instance;
    s_instance = nullptr;
}

CArtProvider::~CArtProvider()
{
    delete m_imageList;
    for (int i = 0; i < eIconCount; ++i) {
        delete m_bitmaps16[i];
        delete m_bitmaps32[i];
        delete m_bitmaps48[i];
    }
}

const unsigned char* CArtProvider::S_GetPngData(EIcon icon, int size, unsigned* length)
{
    *length = 0;
    if (!InRange(icon))
        return nullptr;
    const SIconData& entry = kIcons[icon];
    const SPng* png = size == 16 ? &entry.png16 : size == 32 ? &entry.png32 : size == 48 ? &entry.png48 : nullptr;
    if (!png)
        return nullptr;
    *length = png->length;
    return png->data;
}

const wxBitmap& CArtProvider::GetBitmap(wxBitmap** bitmaps, EIcon icon, int size)
{
    if (!InRange(icon))
        return wxNullBitmap;
    // A failed decode is cached as well, so bad data is not decoded again on every call.
    if (!bitmaps[icon]) {
        unsigned length = 0;
        const unsigned char* data = S_GetPngData(icon, size, &length);
        bitmaps[icon] = CreateBitmapFromPng(data, length);
    }
    return *bitmaps[icon];
}

const wxBitmap& CArtProvider::GetBitmap16(EIcon icon)
{
    return GetBitmap(m_bitmaps16, icon, 16);
}

const wxBitmap& CArtProvider::GetBitmap32(EIcon icon)
{
    return GetBitmap(m_bitmaps32, icon, 32);
}

const wxBitmap& CArtProvider::GetBitmap48(EIcon icon)
{
    return GetBitmap(m_bitmaps48, icon, 48);
}

wxImageList* CArtProvider::GetImageList16()
{
    if (!m_imageList) {
        // Icons are added in enum order, so position i in the list holds icon i.
        m_imageList = new wxImageList(16, 16, true, eIconCount);
        for (int i = 0; i < eIconCount; ++i) {
            wxIcon icon;
            icon.CopyFromBitmap(GetBitmap16(static_cast<EIcon>(i)));
            m_imageList->Add(icon);
        }
    }
    return m_imageList;
}

} // namespace Art
} // namespace Brask
