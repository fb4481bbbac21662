// The main window as the application builds it, its controls from the layout
// resource, the drop target, the menu, closing, and the mediator: what the
// window asks of the model reaches the controller once and unchanged, and
// what the controller shows reaches the window.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dnd.h>
#include <wx/gauge.h>
#include <wx/menu.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/tooltip.h>

#include "App.h"
#include "FrmMain.h"
#include "GuiTestSupport.h"
#include "TranscodeController.h"
#include "common/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using VektoraGuiTest::App;
using VektoraTest::CScratchDir;

// Records each call the window makes, in order: each drop as its own list of UTF-8 paths, every
// other action as a fixed word. Tests then compare whole sequences, so a doubled, lost or altered
// call shows as a mismatch.
class CRecordingModel : public IModel {
public:
    void OnDropFiles(const wxArrayString& paths) override
    {
        std::vector<std::string> call;
        for (const wxString& p : paths)
            call.push_back(p.utf8_string());
        drops.push_back(call);
    }
    void OnCancel() override { calls.push_back("cancel"); }
    void OnShutdown() override { calls.push_back("shutdown"); }
    void OnAbout() override { calls.push_back("about"); }
    void OnShowReport() override { calls.push_back("report"); }
    void OnKeepGoing(bool on) override { calls.push_back(on ? "keep going" : "stop at a failure"); }

    std::vector<std::vector<std::string>> drops;
    std::vector<std::string> calls;
};

// Builds the wxArrayString a drop handler receives, converting with FromUTF8 so that, with
// utf8_string in the recorder, non-ASCII names come back byte for byte.
wxArrayString Paths(const std::vector<std::string>& paths)
{
    wxArrayString array;
    for (const std::string& p : paths)
        array.Add(wxString::FromUTF8(p));
    return array;
}

// Checks the window the started application made: title, shown and top window, a fixed-size frame
// style, the controls' look and sizes from the layout, the drop target and the menu bar.
TEST(Window, IsBuiltFromTheLayout)
{
    CFrmMain& window = *App().GetMainWindow();
    EXPECT_EQ(window.GetTitle(), "Vektora");
    EXPECT_TRUE(window.IsShown());
    EXPECT_EQ(wxTheApp->GetTopWindow(), &window);
    const long style = window.GetWindowStyleFlag();
    EXPECT_FALSE(style & wxRESIZE_BORDER);
    EXPECT_FALSE(style & wxMAXIMIZE_BOX);
    // Masking with all four flags and comparing with all four requires every one of them, not just
    // any.
    EXPECT_TRUE((style & (wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX)) ==
                (wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX));
    // The client area equals the panel's best size only if the frame was fitted to its panel.
    EXPECT_EQ(window.GetClientSize(), window.GetPanel()->GetBestSize()) << "fitted to the panel";

    EXPECT_STREQ(window.GetPanel()->GetClassInfo()->GetClassName(), L"CPanel");
    EXPECT_EQ(window.GetPanel()->GetName(), "ID_PANEL");
    EXPECT_EQ(window.GetPanel()->GetBackgroundColour(), wxColour(0xa0, 0x14, 0x23));
    EXPECT_EQ(window.GetBuildText()->GetLabel(), "b58");
    EXPECT_EQ(window.GetStatusText()->GetLabel(), "") << "the controller clears the design-time text";
    EXPECT_EQ(window.GetStatusText()->GetSize().x, 390);
    EXPECT_EQ(window.GetGauge()->GetRange(), 100);
    EXPECT_EQ(window.GetGauge()->GetValue(), 0);
    EXPECT_EQ(window.GetGauge()->GetSize(), wxSize(430, 10));
    EXPECT_FALSE(window.GetCancelButton()->IsShown());
    EXPECT_FALSE(window.GetCancelButton()->IsEnabled());
    EXPECT_EQ(window.GetLogo()->GetBitmap().GetSize(), wxSize(580, 400));
    EXPECT_NE(window.GetPanel()->GetDropTarget(), nullptr) << "the whole window takes drops";
    EXPECT_EQ(window.GetFileText()->GetLabel(), "");

    wxMenuBar* menus = window.GetMenuBar();
    ASSERT_NE(menus, nullptr);
    ASSERT_EQ(menus->GetMenuCount(), 2u);
    EXPECT_EQ(menus->GetMenuLabel(0), "&File");
    EXPECT_EQ(menus->GetMenuLabel(1), "&Help");
    const std::pair<int, const char*> items[] = {
        {CFrmMain::kConvertFilesId, "Convert &Files\u2026\tCtrl+O"},
        {CFrmMain::kConvertFolderId, "Convert F&older\u2026\tCtrl+Shift+O"},
        {CFrmMain::kKeepGoingId, "&Continue after a failed file"},
        {CFrmMain::kReportId, "Last batch &report\u2026"},
        {wxID_EXIT, "&Quit\tCtrl+Q"},
        {5014, "&About\tF1"},
    };
    for (const auto& [id, label] : items) {
        wxMenuItem* item = menus->FindItem(id);
        ASSERT_NE(item, nullptr) << label;
        EXPECT_EQ(item->GetItemLabel(), wxString::FromUTF8(label));
    }
    EXPECT_TRUE(menus->FindItem(CFrmMain::kKeepGoingId)->IsCheckable());
    EXPECT_FALSE(menus->IsChecked(CFrmMain::kKeepGoingId)) << "off unless stored on";
}

// Builds a second window on a recording model, apart from the application's controller, so every
// forwarded call can be counted; App() runs first so the application is started.
TEST(Window, PassesEveryUserActionToItsModel)
{
    App();
    CRecordingModel model;
    // Not deleted by the test: after Close the library destroys the window, which the wait for its
    // id below observes.
    CFrmMain* window = new CFrmMain("Vektora", model);
    wxDropTarget* target = window->GetPanel()->GetDropTarget();
    ASSERT_NE(target, nullptr);
    // Several files and folders: all their paths, unchanged and in order, in one call.
    const std::vector<std::string> dropped = {"/a/Grand.vsmp", "/b/Pianos", "/c/Kl\xc3\xa4nge ok.vsmp"};
    // The drop coordinates are not part of the model call; only the paths, in one call, are
    // compared.
    EXPECT_TRUE(static_cast<wxFileDropTarget*>(target)->OnDropFiles(3, 4, Paths(dropped)));
    EXPECT_EQ(model.drops, std::vector<std::vector<std::string>>{dropped});

    // ProcessWindowEvent runs the handlers synchronously, so the calls arrive in the order the
    // events are sent.
    wxCommandEvent about(wxEVT_MENU, 5014);
    window->ProcessWindowEvent(about);
    wxCommandEvent cancel(wxEVT_BUTTON, window->GetCancelButton()->GetId());
    window->ProcessWindowEvent(cancel);
    window->EnableReport(true);
    wxCommandEvent report(wxEVT_MENU, CFrmMain::kReportId);
    window->ProcessWindowEvent(report);
    wxCommandEvent keepGoing(wxEVT_MENU, CFrmMain::kKeepGoingId);
    // The integer carries the checked state; 1 reaches the model as OnKeepGoing(true), recorded as
    // "keep going".
    keepGoing.SetInt(1);
    window->ProcessWindowEvent(keepGoing);
    EXPECT_EQ(model.calls, (std::vector<std::string>{"about", "cancel", "report", "keep going"}));

    // A close request is never refused.
    wxWindowID id = window->GetId();
    // Close(false) lets a handler veto; true here means the close went ahead, and the shutdown
    // call happens inside Close.
    EXPECT_TRUE(window->Close(false));
    EXPECT_EQ(model.calls.back(), "shutdown");
    // Destruction is deferred to idle time, so RunUntil (which gives idle time) waits until no
    // window has the id.
    ASSERT_TRUE(VektoraGuiTest::RunUntil([&] { return wxWindow::FindWindowById(id) == nullptr; }));
    // Five calls are the four actions plus one shutdown: destroying the window must not report a
    // second shutdown.
    EXPECT_EQ(model.calls.size(), 5u);
}

// Drives the application object's display calls, the same ones the controller uses, and checks
// what the shared main window then shows.
TEST(Window, ShowsWhatTheControllerReports)
{
    CApp& app = App();
    CFrmMain& window = *app.GetMainWindow();
    // Through the application object, as the controller reaches the window.
    app.SetText("Busy & converting");
    EXPECT_EQ(window.GetStatusText()->GetLabelText(), "Busy & converting");
    app.SetProgress(42);
    EXPECT_EQ(window.GetGauge()->GetValue(), 42);
    app.SetProgress(250);
    // 250 is beyond the gauge range of 100, and the shown value is clamped to 100.
    EXPECT_EQ(window.GetGauge()->GetValue(), 100);
    app.EnableCancel(true);
    EXPECT_TRUE(window.GetCancelButton()->IsEnabled());
    EXPECT_FALSE(window.GetCancelButton()->IsShown()) << "Cancel stays hidden";
    app.EnableCancel(false);

    // A text longer than the line keeps its start and its end, the whole text
    // in the tooltip.
    const wxString longText = "Encode error: Encoding failed: Unable to open file '" + wxString('x', 200) +
        "/vsmp3/Grand.vsmp3' (Permission denied)";
    app.SetText(longText);
    const wxString shown = window.GetStatusText()->GetLabelText();
    // The shortened text keeps both ends and marks the cut with "...", while the tooltip and
    // GetFullText keep the text in full.
    EXPECT_LT(shown.length(), longText.length());
    EXPECT_TRUE(shown.StartsWith("Encode error: ")) << shown;
    EXPECT_TRUE(shown.EndsWith("(Permission denied)")) << shown;
    EXPECT_NE(shown.Find("..."), wxNOT_FOUND) << shown;
    ASSERT_NE(window.GetStatusText()->GetToolTip(), nullptr);
    EXPECT_EQ(window.GetStatusText()->GetToolTip()->GetTip(), longText);
    EXPECT_EQ(window.GetFullText(), longText);
    app.SetText("short");
    // A text that fits removes the tooltip again.
    EXPECT_EQ(window.GetStatusText()->GetToolTip(), nullptr);

    app.SetFileText("Broken.vsmp");
    EXPECT_EQ(window.GetFileText()->GetLabelText(), "Broken.vsmp");
    // These calls reset the shared window so that later tests start from an empty status, file
    // line and gauge.
    app.SetFileText("");
    app.SetText("");
    app.SetProgress(0);
}

// Checks the drop messages the controller gives through the real window; both files hold one byte,
// so only their names differ.
TEST(Window, ADropOnTheWindowReachesTheControllerOnce)
{
    CScratchDir dir;
    VektoraTest::WriteFileBytes(dir.File("a.txt"), {1});
    VektoraTest::WriteFileBytes(dir.File("b.vsmp3"), {1});
    CApp& app = App();
    CFrmMain& window = *app.GetMainWindow();
    auto* target = static_cast<wxFileDropTarget*>(window.GetPanel()->GetDropTarget());
    // Two names in one call: the plural text; the last file decides the kind.
    target->OnDropFiles(0, 0, Paths({dir.File("a.txt"), dir.File("b.vsmp3")}));
    EXPECT_EQ(window.GetStatusText()->GetLabel(), "Dropped files are already vsmp3 files!");
    target->OnDropFiles(0, 0, Paths({dir.File("b.vsmp3")}));
    EXPECT_EQ(window.GetStatusText()->GetLabel(), "Dropped file is already an vsmp3 file!");
    // Calling the application's OnDropFiles directly takes the same path as the drop target and
    // gives the singular text for the one file.
    app.OnDropFiles(Paths({dir.File("a.txt")}));
    EXPECT_EQ(window.GetStatusText()->GetLabel(), "Dropped file is not an vsmp file!");
}

// Converts a reference source end to end through the window; it is skipped when no fixture folder
// is set.
TEST(Window, ConvertsADroppedSourceAndVerifiesItsResult)
{
    const std::string fixtures = VektoraTest::FixturesDir();
    if (fixtures.empty())
        GTEST_SKIP() << "no reference fixtures";
    CScratchDir dir;
    const std::string source = dir.File("Bass_v7.vsmp");
    // The source is copied into a scratch folder so the result, written to a vsmp3 folder beside
    // it, stays out of the fixtures.
    fs::copy_file(fixtures + "/sources/format2/Bass_v7.vsmp", source);
    CApp& app = App();
    CFrmMain& window = *app.GetMainWindow();
    auto* target = static_cast<wxFileDropTarget*>(window.GetPanel()->GetDropTarget());
    target->OnDropFiles(0, 0, Paths({source}));
    EXPECT_EQ(window.GetStatusText()->GetLabel(), "Converting...");
    // The conversion runs in the background; the event loop must run until the controller is no
    // longer busy for the result to reach the window.
    ASSERT_TRUE(VektoraGuiTest::RunUntil([&] { return !app.GetController()->IsBusy(); }));
    EXPECT_EQ(window.GetStatusText()->GetLabel(), "File successfully converted to .vsmp3!");
    EXPECT_EQ(window.GetGauge()->GetValue(), 100);
    // The written file must equal the expected reference file byte for byte.
    EXPECT_EQ(VektoraTest::ReadFileBytes(dir.File("vsmp3/Bass_v7.vsmp3")),
              VektoraTest::ReadFileBytes(fixtures + "/expected/format2/vsmp3/Bass_v7.vsmp3"));
    VektoraGuiTest::RunFor(std::chrono::milliseconds(20)); // the finished transcoder goes
}

} // namespace
