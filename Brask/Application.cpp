/*
 * Sets up the program's application object: OnInit creates the settings store and registers the
 * image and layout resource handlers, and OnExit frees the store and the icon provider. Loading
 * and saving a window's place and size both go through the same clamps, so values read from the
 * store are pulled onto the current screen and a size never falls below the minimum. The static S_
 * variants take the screen size as arguments, and S_Get returns the instance constructed last.
 */
#include "Brask/Application.h"

#include <wx/fileconf.h>
#include <wx/image.h>
#include <wx/settings.h>
#include <wx/sysopt.h>
#include <wx/window.h>
#include <wx/xrc/xmlres.h>

#include "Brask/Art/ArtProvider.h"

namespace Brask {

namespace {

// Keys under which the window's place and size are stored; loading and saving must use the same
// names.
const char* const kPosX = "WindowPosX";
const char* const kPosY = "WindowPosY";
const char* const kSizeX = "WindowSizeX";
const char* const kSizeY = "WindowSizeY";

constexpr int kKeepVisible = 50; // pixels of a window that stay on the screen
constexpr int kMenuBarHeight = 30;

int ScreenWidth()
{
    // The library returns -1 when it cannot measure the screen; the S_Restrict functions then
    // leave the values unchanged.
    return wxSystemSettings::GetMetric(wxSYS_SCREEN_X);
}

int ScreenHeight()
{
    return wxSystemSettings::GetMetric(wxSYS_SCREEN_Y);
}

} // namespace

const char* const CApplication::kVendorName = "Fenk";
CApplication* CApplication::s_current = nullptr;

wxIMPLEMENT_DYNAMIC_CLASS(CApplication, wxApp);

CApplication::CApplication() : CApplication("Application") {}

CApplication::CApplication(const wxString& name) : CApplication(name, 0, 0) {}

CApplication::CApplication(const wxString& name, unsigned version, unsigned build)
    : m_name(name), m_version(version), m_build(build)
{
    s_current = this;
}

CApplication::~CApplication()
{
    delete m_config;
    // The pointer is cleared only if it still names this object, so destroying an older instance
    // leaves a newer one reachable.
    if (s_current == this)
        s_current = nullptr;
}

CApplication* CApplication::S_Get()
{
    return s_current;
}

bool CApplication::OnInit()
{
    wxSystemOptions::SetOption("mac.listctrl.always_use_generic", 1);

    m_defaultPos = wxPoint(0, 0);
    m_defaultSize = wxSize(800, 600);
    m_minSize = wxSize(100, 50);

    SetVendorName(kVendorName);
    SetAppName(m_name);

    delete m_config;
    m_config = new wxFileConfig(m_name, kVendorName, wxString(), wxString(),
                                wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE, wxConvAuto());

    // The PNG handler lets the icon provider decode its compiled PNG data through wxImage; without
    // it those bitmaps come out invalid.
    wxImage::AddHandler(new wxXPMHandler);
    wxImage::AddHandler(new wxPNGHandler);
    wxImage::AddHandler(new wxJPEGHandler);
    wxImage::AddHandler(new wxGIFHandler);

    wxXmlResource::Get()->InitAllHandlers();
    return true;
}

int CApplication::OnExit()
{
    delete m_config;
    // Setting the pointer to null keeps the destructor's delete from freeing the store a second
    // time.
    m_config = nullptr;
    Art::CArtProvider::Destroy();
    return wxApp::OnExit();
}

void CApplication::BringToFront(wxWindow* /*window*/)
{
    wxWindow* top = GetTopWindow();
    if (!top)
        return;
    top->Raise();
    top->SetFocus();
}

void CApplication::S_RestrictPos(int screenWidth, int screenHeight, int* x, int* y)
{
    if (screenWidth == -1 || screenHeight == -1)
        return;
    // Upper bounds are applied before lower bounds, so on a screen narrower than kKeepVisible the
    // lower bound wins: a width of 40 gives x = -10, then 0. On a 1920 x 1080 screen, x = 1900
    // becomes 1870 and y = 10 becomes 30.
    if (*x > screenWidth - kKeepVisible)
        *x = screenWidth - kKeepVisible;
    if (*x < 0)
        *x = 0;
    if (*y > screenHeight - kKeepVisible)
        *y = screenHeight - kKeepVisible;
    if (*y < kMenuBarHeight)
        *y = kMenuBarHeight;
}

void CApplication::S_RestrictSize(int screenWidth, int screenHeight, const wxSize& minSize, int* width, int* height)
{
    if (screenWidth == -1 || screenHeight == -1)
        return;
    // Because of the else, the minimum is checked only when the value fits the screen: on a width
    // of 1920, 2000 becomes 1920, and 80 with a minimum of 100 becomes 100.
    if (*width > screenWidth)
        *width = screenWidth;
    else if (*width < minSize.x)
        *width = minSize.x;
    if (*height > screenHeight)
        *height = screenHeight;
    else if (*height < minSize.y)
        *height = minSize.y;
}

void CApplication::RestrictPosToScreen(int* x, int* y) const
{
    S_RestrictPos(ScreenWidth(), ScreenHeight(), x, y);
}

void CApplication::RestrictSizeToScreen(int* width, int* height) const
{
    S_RestrictSize(ScreenWidth(), ScreenHeight(), m_minSize, width, height);
}

void CApplication::LoadWindowPosition(wxPoint* position) const
{
    // Starting from the default means a missing store, or a missing key, yields the default; long
    // matches the store's Read overload and is narrowed to int afterwards.
    long x = m_defaultPos.x;
    long y = m_defaultPos.y;
    if (m_config) {
        m_config->Read(kPosX, &x, m_defaultPos.x);
        m_config->Read(kPosY, &y, m_defaultPos.y);
    }
    int ix = static_cast<int>(x);
    int iy = static_cast<int>(y);
    RestrictPosToScreen(&ix, &iy);
    *position = wxPoint(ix, iy);
}

void CApplication::SaveWindowPosition(const wxPoint& position)
{
    int x = position.x;
    int y = position.y;
    // The value is clamped before it is written, so the store only receives on-screen values.
    RestrictPosToScreen(&x, &y);
    if (!m_config)
        return;
    m_config->Write(kPosX, x);
    m_config->Write(kPosY, y);
}

void CApplication::LoadWindowSize(wxSize* size) const
{
    long width = m_defaultSize.x;
    long height = m_defaultSize.y;
    if (m_config) {
        m_config->Read(kSizeX, &width, m_defaultSize.x);
        m_config->Read(kSizeY, &height, m_defaultSize.y);
    }
    int w = static_cast<int>(width);
    int h = static_cast<int>(height);
    RestrictSizeToScreen(&w, &h);
    *size = wxSize(w, h);
}

void CApplication::SaveWindowSize(const wxSize& size)
{
    int width = size.x;
    int height = size.y;
    RestrictSizeToScreen(&width, &height);
    if (!m_config)
        return;
    m_config->Write(kSizeX, width);
    m_config->Write(kSizeY, height);
}

// The event tables last: the formatter cannot follow their macros.
// clang-format off
wxBEGIN_EVENT_TABLE(CApplication, wxApp)
wxEND_EVENT_TABLE()

} // namespace Brask
