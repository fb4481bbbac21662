// The program's one window: the logo, the gauge, the status line with a
// second, smaller line under it (the file a failure belongs to), the build
// label and a Cancel button that stays hidden. The whole window takes drops;
// while a drag is over it the logo brightens and the status line reads "Drop
// to convert". A status text too long for its line is shortened in the
// middle, so that its start and its end stay visible, and the whole text is
// the line's tooltip.
//
// Menus: File > "Convert Files..." (Ctrl+O: a file dialog for `.vsmp` files),
// "Convert Folder..." (Ctrl+Shift+O), "Continue after a failed file" (a
// check item), "Last batch report...", "Quit" (Ctrl+Q); Help > About (F1).
// The chosen paths go to the model exactly as a drop's do; the dialogs start
// in the folder last chosen in this session.
//
// Its layout comes from the layout resource compiled into the program
// (Resources/GUI.xrc with Resources/logo.png), registered in the library's
// in-memory file system. The window is the view of the mediator (IView) and
// hands every user action to the model (IModel); it holds no conversion
// state. It has no resize border and no maximise box: its size is the fitted
// size of the panel. A close request is never refused.
//
// Threads: GUI thread only.
#pragma once

#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include "DropTarget.h"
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

class CFrmMain : public wxFrame, public IView, private IDropHover {
public:
    static constexpr int kAboutId = 5014; // the library's standard About identifier
    static constexpr int kConvertFilesId = wxID_HIGHEST + 1;
    static constexpr int kConvertFolderId = wxID_HIGHEST + 2;
    static constexpr int kKeepGoingId = wxID_HIGHEST + 3;
    static constexpr int kReportId = wxID_HIGHEST + 4;
    static const char* const kDropText; // "Drop to convert"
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
    void SetFileText(const wxString& text) override;
    void EnableReport(bool enable) override;
    // The report dialog (ReportDialog.h), modal.
    void ShowReport(const SBatchReport& report) override;

    // Checks or clears "Continue after a failed file" (as stored).
    void CheckKeepGoing(bool on);

    wxPanel* GetPanel() const { return m_panel; }
    wxStaticText* GetStatusText() const { return m_text; }
    wxStaticText* GetFileText() const { return m_fileText; }
    // The whole status text (the line may show it shortened).
    const wxString& GetFullText() const { return m_fullText; }
    wxGauge* GetGauge() const { return m_gauge; }
    wxButton* GetCancelButton() const { return m_cancel; }
    wxStaticText* GetBuildText() const { return m_build; }
    wxStaticBitmap* GetLogo() const { return m_logo; }

    // Puts the layout resource and the logo into the in-memory file system
    // and loads the layout into the global resource object. Once per process.
    static void GUIInitXML();

private:
    void InitUI();
    void InitMenus();
    void InitDropTarget();
    // Shows text in a line, shortened in the middle when it does not fit, and
    // the whole text as its tooltip; what is shown.
    static wxString ShowInLine(wxStaticText* line, const wxString& text);
    void OnDropHover(bool over) override;

    void OnCancel(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnConvertFiles(wxCommandEvent& event);
    void OnConvertFolder(wxCommandEvent& event);
    void OnKeepGoing(wxCommandEvent& event);
    void OnReport(wxCommandEvent& event);
    void OnQuit(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);

    IModel& m_model;
    wxPanel* m_panel = nullptr;
    wxStaticText* m_text = nullptr;
    wxStaticText* m_fileText = nullptr;
    wxString m_fullText;
    bool m_hover = false;
    wxBitmap m_logoBitmap;
    wxBitmap m_logoBright; // the logo while a drag is over the window
    wxString m_lastFolder; // where the file and folder dialogs start, this session only
    wxGauge* m_gauge = nullptr;
    wxButton* m_cancel = nullptr;
    wxStaticText* m_build = nullptr;
    wxStaticBitmap* m_logo = nullptr;

    wxDECLARE_EVENT_TABLE();
};
