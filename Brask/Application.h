// The application base of the window program: the widget library's
// application class with a name, a version and a build number, the settings
// store (vendor "Fenk", the application's name), the image formats and layout
// resource handlers the windows need, a way to bring the program to the front,
// and the loading and saving of a window's place and size, kept on the screen.
//
// Placement rules (the screen is W x H as the library's system metrics tell it;
// when it cannot tell, nothing changes):
//   position: x at most W - 50, then at least 0; y at most H - 50, then at
//             least 30 (50 pixels stay on the screen to the right and below;
//             the top edge stays clear of a 30-pixel menu bar);
//   size:     width at most W, else at least the minimum width; the same for
//             the height.
//
// Threads: GUI thread only.
#pragma once

#include <wx/app.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

class wxFileConfig;
class wxWindow;

namespace Brask {

class CApplication : public wxApp {
public:
    static const char* const kVendorName; // "Fenk"

    CApplication();
    explicit CApplication(const wxString& name);
    CApplication(const wxString& name, unsigned version, unsigned build);
    ~CApplication() override;

    // The most recently constructed application object (null once it is gone).
    static CApplication* S_Get();

    const wxString& GetName() const { return m_name; }
    unsigned GetVersion() const { return m_version; }
    unsigned GetBuild() const { return m_build; }
    // The settings store; null before OnInit and after OnExit.
    wxFileConfig* GetConfig() const { return m_config; }

    // Options, placement defaults, vendor and application name, the settings
    // store, the image handlers (XPM, PNG, JPEG, GIF) and the layout resource
    // handlers. Always true.
    bool OnInit() override;
    // Deletes the settings store (writing what changed) and the icon provider.
    int OnExit() override;

    // Raises the top window and gives it the focus (the window argument is not used).
    void BringToFront(wxWindow* window);

    wxSize GetMinSize() const { return m_minSize; }
    void SetMinSize(const wxSize& size) { m_minSize = size; }
    void SetDefaultSize(const wxSize& size) { m_defaultSize = size; }
    void SetDefaultPosition(const wxPoint& position) { m_defaultPos = position; }

    // The stored place and size (the defaults where none is stored), kept on the screen.
    void LoadWindowPosition(wxPoint* position) const;
    void SaveWindowPosition(const wxPoint& position);
    void LoadWindowSize(wxSize* size) const;
    void SaveWindowSize(const wxSize& size);

    // The placement rules against the screen the library reports.
    void RestrictPosToScreen(int* x, int* y) const;
    void RestrictSizeToScreen(int* width, int* height) const;
    // The same rules against a screen of the given size (-1: unknown, nothing changes).
    static void S_RestrictPos(int screenWidth, int screenHeight, int* x, int* y);
    static void S_RestrictSize(int screenWidth, int screenHeight, const wxSize& minSize, int* width, int* height);

private:
    static CApplication* s_current;

    wxFileConfig* m_config = nullptr;
    wxString m_name;
    unsigned m_version = 0;
    unsigned m_build = 0;
    wxPoint m_defaultPos{0, 0};
    wxSize m_defaultSize{0, 0};
    wxSize m_minSize{0, 0};

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(CApplication);
    wxDECLARE_EVENT_TABLE();
};

} // namespace Brask
