/*
 * Builds the main window from a layout and a logo compiled into the program and served through the
 * in-memory file system. It then passes menu, button, drop and close events to the model and shows
 * what the controller reports. Status text is kept in full but drawn shortened in the middle, with
 * a tooltip, when it does not fit. While a drag hovers, the line shows the drop prompt and a
 * brightened logo, and the kept text returns when the drag ends. Dialogs and label changes are
 * recorded through the test hook.
 */
#include "FrmMain.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filesys.h>
#include <wx/fs_mem.h>
#include <wx/gauge.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include "Brask/Application.h"
#include "GUI_xrc.h" // generated: the layout resource and the logo
#include "ReportDialog.h"
#include "TestHook.h"

namespace {

// The layout's source unit: the layout names its picture "<unit>$logo.png", so
// that it resolves beside the layout in the memory file system.
const char* const kLogoFile = "XRC_resource/GUI_xrc.cpp$logo.png";
const char* const kLayoutFile = "XRC_resource/GUI_xrc.cpp$Resources_GUI.xrc";
// Used only to test whether a memory file system handler is already installed.
const char* const kDummyFile = "XRC_resource/dummy_file";

template <class T>
T* FindControl(wxWindow* parent, const char* name)
{
    // A missing control and a control of the wrong type both end in the same fatal error.
    T* control = dynamic_cast<T*>(parent->FindWindow(XRCID(name)));
    if (!control)
        wxLogFatalError("The window's layout has no control %s.", name);
    return control;
}

} // namespace

// Registers CPanel with the library's runtime class information.
wxIMPLEMENT_DYNAMIC_CLASS(CPanel, wxPanel);

const char* const CFrmMain::kDropText = "Drop to convert";

CFrmMain::CFrmMain(const wxString& title, IModel& model)
    : wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, kStyle), m_model(model)
{
    InitUI();
    InitDropTarget();
}

void CFrmMain::GUIInitXML()
{
    // The static flag makes the resources load once per process, however many windows are built.
    static bool registered = false;
    if (registered)
        return;
    registered = true;

    // The memory file system handler may be installed already: a probe file tells.
    wxMemoryFSHandler::AddFile(kDummyFile, wxString("dummy one"));
    wxFileSystem fileSystem;
    // If the memory URL opens, a handler already exists; adding a second one is avoided. The probe
    // file is removed before the result is checked.
    wxFSFile* probe = fileSystem.OpenFile(wxString("memory:") + kDummyFile);
    wxMemoryFSHandler::RemoveFile(kDummyFile);
    if (probe)
        delete probe;
    else
        wxFileSystem::AddHandler(new wxMemoryFSHandler);

    // The logo is added before the layout is loaded, because the layout refers to it by that name.
    wxMemoryFSHandler::AddFileWithMimeType(kLogoFile, logo_png, sizeof(logo_png), "image/png");
    wxMemoryFSHandler::AddFile(kLayoutFile, GUI_xrc, sizeof(GUI_xrc));
    wxXmlResource::Get()->Load(wxString("memory:") + kLayoutFile);
}

void CFrmMain::InitUI()
{
    GUIInitXML();
    m_panel = wxXmlResource::Get()->LoadPanel(this, "ID_PANEL");
    if (!m_panel)
        wxLogFatalError("The window's layout could not be loaded.");
    m_text = FindControl<wxStaticText>(m_panel, "ID_TEXT");
    m_fileText = FindControl<wxStaticText>(m_panel, "ID_FILE_TEXT");
    m_fileText->SetLabel(wxString());
    m_gauge = FindControl<wxGauge>(m_panel, "ID_GAUGE");
    m_cancel = FindControl<wxButton>(m_panel, "ID_BUTTON_CANCEL");
    m_build = FindControl<wxStaticText>(m_panel, "ID_APP_BUILD_STATIC_TEXT");
    m_logo = FindControl<wxStaticBitmap>(m_panel, "ID_LOGO");

    const Brask::CApplication* app = Brask::CApplication::S_Get();
    // Build 58 shows as "b58"; without an application object the label is "b0".
    m_build->SetLabel(wxString::Format("b%d", app ? static_cast<int>(app->GetBuild()) : 0));

    m_logoBitmap = m_logo->GetBitmap();
    // A lightness above 100 brightens, giving the hover picture swapped in by OnDropHover.
    m_logoBright = wxBitmap(m_logoBitmap.ConvertToImage().ChangeLightness(125));
    InitMenus();

    wxBoxSizer* sizer = new wxBoxSizer(wxHORIZONTAL);
    // Proportion 1 lets the panel fill the frame, and SetSizerAndFit sizes the frame to the panel.
    sizer->Add(m_panel, 1, 0, 0);
    SetSizerAndFit(sizer);

    Show();
    Centre(wxBOTH);

    if (TestHook::IsOn()) {
        // The logo rectangle is taken after Show and Centre, so it holds the final screen
        // position.
        const wxRect logo = m_logo->GetScreenRect();
        TestHook::Record("shown", GetTitle(), m_build->GetLabel(),
                         wxString::Format("%d,%d,%d,%d", logo.x, logo.y, logo.width, logo.height));
    }
}

void CFrmMain::InitMenus()
{
    wxMenu* file = new wxMenu;
    file->Append(kConvertFilesId, wxString::FromUTF8("Convert &Files\u2026\tCtrl+O"));
    file->Append(kConvertFolderId, wxString::FromUTF8("Convert F&older\u2026\tCtrl+Shift+O"));
    file->AppendSeparator();
    file->AppendCheckItem(kKeepGoingId, "&Continue after a failed file");
    file->Append(kReportId, wxString::FromUTF8("Last batch &report\u2026"));
    // Stays disabled until the controller calls EnableReport.
    file->Enable(kReportId, false);
    file->AppendSeparator();
    file->Append(wxID_EXIT, "&Quit\tCtrl+Q");
    wxMenu* help = new wxMenu;
    help->Append(kAboutId, "&About\tF1", wxString(), wxITEM_NORMAL);
    wxMenuBar* menuBar = new wxMenuBar;
    menuBar->Append(file, "&File");
    menuBar->Append(help, "&Help");
    SetMenuBar(menuBar);
}

void CFrmMain::InitDropTarget()
{
    // The panel holds every control: a drop anywhere on it is taken.
    m_panel->SetDropTarget(new CDropTarget(m_model, this));
}

wxString CFrmMain::ShowInLine(wxStaticText* line, const wxString& text)
{
    wxClientDC dc(line);
    // Measuring with the control's own font makes the ellipsizing match what is drawn; 2 pixels of
    // the width are kept free.
    dc.SetFont(line->GetFont());
    // Shown as it is: an ampersand in a file name is no mnemonic.
    const wxString shown =
        wxControl::Ellipsize(text, dc, wxELLIPSIZE_MIDDLE, line->GetClientSize().x - 2, wxELLIPSIZE_FLAGS_NONE);
    line->SetLabelText(shown);
    // The tooltip carries the full text only when it was shortened and is removed otherwise, so a
    // stale one never stays.
    if (shown == text)
        line->UnsetToolTip();
    else
        line->SetToolTip(text);
    return shown;
}

void CFrmMain::SetText(const wxString& text)
{
    // Stored even during a hover, so that OnDropHover(false) can restore the latest text rather
    // than an older one.
    m_fullText = text;
    TestHook::Record("text", text);
    if (m_hover)
        return; // shown once the drag has left
    const wxString shown = ShowInLine(m_text, text);
    if (shown != text)
        TestHook::Record("label", shown);
}

void CFrmMain::SetFileText(const wxString& text)
{
    ShowInLine(m_fileText, text);
    TestHook::Record("file", text);
}

void CFrmMain::OnDropHover(bool over)
{
    // Repeated notices of the same state, such as a leave after a drop, change nothing.
    if (over == m_hover)
        return;
    m_hover = over;
    m_logo->SetBitmap(over ? m_logoBright : m_logoBitmap);
    ShowInLine(m_text, over ? wxString(kDropText) : m_fullText);
    TestHook::Record("hover", over ? "1" : "0");
}

void CFrmMain::EnableReport(bool enable)
{
    GetMenuBar()->Enable(kReportId, enable);
}

void CFrmMain::CheckKeepGoing(bool on)
{
    GetMenuBar()->Check(kKeepGoingId, on);
}

void CFrmMain::ShowReport(const SBatchReport& report)
{
    TestHook::Record("dialog", CReportDialog::kTitle);
    CReportDialog dialog(this, report);
    dialog.ShowModal();
    TestHook::Record("closed", CReportDialog::kTitle);
}

void CFrmMain::SetProgress(unsigned percent)
{
    // Values above 100 are clamped, for example 150 shows as 100.
    const int value = static_cast<int>(std::min(percent, 100u));
    m_gauge->SetValue(value);
    TestHook::Record("progress", wxString::Format("%d", value));
}

void CFrmMain::EnableCancel(bool enable)
{
    m_cancel->Enable(enable);
}

void CFrmMain::ShowDialog(const wxString& title, const wxString& message)
{
    TestHook::Record("dialog", title);
    wxMessageDialog dialog(this, message, title, wxOK | wxICON_INFORMATION, wxDefaultPosition);
    dialog.ShowModal();
    TestHook::Record("closed", title);
}

void CFrmMain::OnCancel(wxCommandEvent& /*event*/)
{
    m_model.OnCancel();
}

void CFrmMain::OnAbout(wxCommandEvent& /*event*/)
{
    m_model.OnAbout();
}

void CFrmMain::OnConvertFiles(wxCommandEvent& /*event*/)
{
    const char* const title = "Convert Files";
    wxFileDialog dialog(this, title, m_lastFolder, wxString(), "Sample files (*.vsmp)|*.vsmp;*.VSMP|All files|*",
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE);
    TestHook::Record("dialog", title);
    const int answer = dialog.ShowModal();
    TestHook::Record("closed", title);
    if (answer != wxID_OK)
        return;
    wxArrayString paths;
    dialog.GetPaths(paths);
    // The folder is remembered for the next Files or Folder dialog, which both start from
    // m_lastFolder.
    m_lastFolder = dialog.GetDirectory();
    m_model.OnDropFiles(paths);
}

void CFrmMain::OnConvertFolder(wxCommandEvent& /*event*/)
{
    const char* const title = "Convert Folder";
    wxDirDialog dialog(this, title, m_lastFolder, wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    TestHook::Record("dialog", title);
    const int answer = dialog.ShowModal();
    TestHook::Record("closed", title);
    if (answer != wxID_OK)
        return;
    wxArrayString paths;
    paths.Add(dialog.GetPath());
    m_lastFolder = dialog.GetPath();
    m_model.OnDropFiles(paths);
}

void CFrmMain::OnKeepGoing(wxCommandEvent& event)
{
    m_model.OnKeepGoing(event.IsChecked());
}

void CFrmMain::OnReport(wxCommandEvent& /*event*/)
{
    m_model.OnShowReport();
}

void CFrmMain::OnQuit(wxCommandEvent& /*event*/)
{
    // Goes through OnClose like any other close.
    Close(true);
}

void CFrmMain::OnClose(wxCloseEvent& /*event*/)
{
    TestHook::Record("close");
    // The model is told before Destroy, so it stops reporting to this window before the window
    // goes; the close is never vetoed.
    m_model.OnShutdown();
    Destroy();
}

// The event tables last: the formatter cannot follow their macros.
// clang-format off
wxBEGIN_EVENT_TABLE(CPanel, wxPanel)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(CFrmMain, wxFrame)
    EVT_BUTTON(XRCID("ID_BUTTON_CANCEL"), CFrmMain::OnCancel)
    EVT_MENU(CFrmMain::kAboutId, CFrmMain::OnAbout)
    EVT_MENU(CFrmMain::kConvertFilesId, CFrmMain::OnConvertFiles)
    EVT_MENU(CFrmMain::kConvertFolderId, CFrmMain::OnConvertFolder)
    EVT_MENU(CFrmMain::kKeepGoingId, CFrmMain::OnKeepGoing)
    EVT_MENU(CFrmMain::kReportId, CFrmMain::OnReport)
    EVT_MENU(wxID_EXIT, CFrmMain::OnQuit)
    EVT_CLOSE(CFrmMain::OnClose)
wxEND_EVENT_TABLE()
