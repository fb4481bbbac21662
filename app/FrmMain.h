// The program's one window: the logo (also the drop zone), the gauge, the
// status line, the build label and a Cancel button that stays hidden, with
// Help > About. Its layout comes from the layout resource compiled into the
// program (Resources/GUI.xrc with Resources/logo.png), registered in the
// library's in-memory file system. The window is the view of the mediator
// (IView) and hands every user action to the model (IModel); it holds no
// conversion state. It has no resize border and no maximise box: its size is
// the fitted size of the panel. A close request is never refused.
//
// Threads: GUI thread only.
#pragma once

#include <wx/frame.h>
#include <wx/panel.h>

#include "Mediator.h"

class wxButton;
class wxGauge;
class wxStaticBitmap;
class wxStaticText;

// The layout's panel class, named "CPanel" in the layout resource.
class CPanel : public wxPanel {
public:
    CPanel() = default;

private:
    wxDECLARE_DYNAMIC_CLASS_NO_COPY(CPanel);
    wxDECLARE_EVENT_TABLE();
};

class CFrmMain : public wxFrame, public IView {
public:
    static constexpr int kAboutId = 5014; // the library's standard About identifier
    static constexpr long kStyle =
        wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX | wxCLIP_CHILDREN; // no resizing

    // Builds the window from the layout, shows it centred on the screen and
    // makes the logo a drop target for the model.
    CFrmMain(const wxString& title, IModel& model);

    // IView
    void SetText(const wxString& text) override;
    void SetProgress(unsigned percent) override;
    void EnableCancel(bool enable) override;
    // A modal information box with an OK button; returns when it is closed.
    void ShowDialog(const wxString& title, const wxString& message) override;

    wxPanel* GetPanel() const { return m_panel; }
    wxStaticText* GetStatusText() const { return m_text; }
    wxGauge* GetGauge() const { return m_gauge; }
    wxButton* GetCancelButton() const { return m_cancel; }
    wxStaticText* GetBuildText() const { return m_build; }
    wxStaticBitmap* GetLogo() const { return m_logo; }

    // Puts the layout resource and the logo into the in-memory file system
    // and loads the layout into the global resource object. Once per process.
    static void GUIInitXML();

private:
    void InitUI();
    void InitDropTarget();

    void OnCancel(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);

    IModel& m_model;
    wxPanel* m_panel = nullptr;
    wxStaticText* m_text = nullptr;
    wxGauge* m_gauge = nullptr;
    wxButton* m_cancel = nullptr;
    wxStaticText* m_build = nullptr;
    wxStaticBitmap* m_logo = nullptr;

    wxDECLARE_EVENT_TABLE();
};
