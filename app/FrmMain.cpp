#include "FrmMain.h"

#include <algorithm>

#include <wx/button.h>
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
#include "DropTarget.h"
#include "GUI_xrc.h" // generated: the layout resource and the logo
#include "TestHook.h"

namespace {

// The layout's source unit: the layout names its picture "<unit>$logo.png", so
// that it resolves beside the layout in the memory file system.
const char* const kLogoFile = "XRC_resource/GUI_xrc.cpp$logo.png";
const char* const kLayoutFile = "XRC_resource/GUI_xrc.cpp$Resources_GUI.xrc";
const char* const kDummyFile = "XRC_resource/dummy_file";

template <class T>
T* FindControl(wxWindow* parent, const char* name)
{
    T* control = dynamic_cast<T*>(parent->FindWindow(XRCID(name)));
    if (!control)
        wxLogFatalError("The window's layout has no control %s.", name);
    return control;
}

} // namespace

wxIMPLEMENT_DYNAMIC_CLASS(CPanel, wxPanel);

CFrmMain::CFrmMain(const wxString& title, IModel& model)
    : wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, kStyle), m_model(model)
{
    InitUI();
    InitDropTarget();
}

void CFrmMain::GUIInitXML()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;

    // The memory file system handler may be installed already: a probe file tells.
    wxMemoryFSHandler::AddFile(kDummyFile, wxString("dummy one"));
    wxFileSystem fileSystem;
    wxFSFile* probe = fileSystem.OpenFile(wxString("memory:") + kDummyFile);
    wxMemoryFSHandler::RemoveFile(kDummyFile);
    if (probe)
        delete probe;
    else
        wxFileSystem::AddHandler(new wxMemoryFSHandler);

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
    m_gauge = FindControl<wxGauge>(m_panel, "ID_GAUGE");
    m_cancel = FindControl<wxButton>(m_panel, "ID_BUTTON_CANCEL");
    m_build = FindControl<wxStaticText>(m_panel, "ID_APP_BUILD_STATIC_TEXT");
    m_logo = FindControl<wxStaticBitmap>(m_panel, "ID_LOGO");

    const Brask::CApplication* app = Brask::CApplication::S_Get();
    m_build->SetLabel(wxString::Format("b%d", app ? static_cast<int>(app->GetBuild()) : 0));

    wxMenu* help = new wxMenu;
    help->Append(kAboutId, "&About", wxString(), wxITEM_NORMAL);
    wxMenuBar* menuBar = new wxMenuBar;
    menuBar->Append(help, "&Help");
    SetMenuBar(menuBar);

    wxBoxSizer* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(m_panel, 1, 0, 0);
    SetSizerAndFit(sizer);

    Show();
    Centre(wxBOTH);

    if (TestHook::IsOn()) {
        const wxRect logo = m_logo->GetScreenRect();
        TestHook::Record("shown", GetTitle(), m_build->GetLabel(),
                         wxString::Format("%d,%d,%d,%d", logo.x, logo.y, logo.width, logo.height));
    }
}

void CFrmMain::InitDropTarget()
{
    m_logo->SetDropTarget(new CDropTarget(m_model));
}

void CFrmMain::SetText(const wxString& text)
{
    // Shown as it is: an ampersand in a file name is no mnemonic.
    m_text->SetLabelText(text);
    TestHook::Record("text", text);
}

void CFrmMain::SetProgress(unsigned percent)
{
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

void CFrmMain::OnClose(wxCloseEvent& /*event*/)
{
    TestHook::Record("close");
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
    EVT_CLOSE(CFrmMain::OnClose)
wxEND_EVENT_TABLE()
