// The application base: its state before and after start-up, the settings
// store, the image and layout handlers, and the window placement rules with
// the worked values (the test server's screen is 1440 x 900).
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <wx/fileconf.h>
#include <wx/image.h>
#include <wx/settings.h>
#include <wx/sysopt.h>

#include "App.h"
#include "GuiTestSupport.h"

namespace {

using Brask::CApplication;
using VektoraGuiTest::App;

// Records what the application object held when it was made, before start-up: the name, version
// and build are already set, but there is no settings store yet and the minimum size is still zero
// until start-up sets it.
TEST(Application, ConstructedWithNameVersionAndBuildOnly)
{
    const VektoraGuiTest::SAppAtConstruction& app = VektoraGuiTest::AppAtConstruction();
    EXPECT_TRUE(app.current);
    EXPECT_EQ(app.name, "Vektora");
    EXPECT_EQ(app.version, 112u);
    EXPECT_EQ(app.build, 58u);
    EXPECT_FALSE(app.config);
    EXPECT_EQ(app.minSize, wxSize(0, 0));
}

TEST(Application, StartUpOpensTheSettingsAndRegistersTheHandlers)
{
    // The shared application that has already run start-up, so its settings store and handlers are
    // in place for every test in this file.
    CApp& app = App();
    EXPECT_EQ(CApplication::S_Get(), &app);
    ASSERT_NE(app.GetConfig(), nullptr);
    EXPECT_EQ(app.GetVendorName(), "Fenk");
    EXPECT_EQ(app.GetAppName(), "Vektora");
    EXPECT_EQ(app.GetMinSize(), wxSize(100, 50));
    EXPECT_EQ(wxSystemOptions::GetOptionInt("mac.listctrl.always_use_generic"), 1);

    // The four image formats, in their order, with name, extension and type.
    std::vector<std::string> handlers;
    for (wxList::compatibility_iterator node = wxImage::GetHandlers().GetFirst(); node; node = node->GetNext()) {
        const wxImageHandler* h = static_cast<wxImageHandler*>(node->GetData());
        handlers.push_back((h->GetName() + "|" + h->GetExtension() + "|" + h->GetMimeType()).ToStdString());
    }
    const std::vector<std::string> expected = {"XPM file|xpm|image/xpm", "PNG file|png|image/png",
                                               "JPEG file|jpg|image/jpeg", "GIF file|gif|image/gif"};
    // The expected handlers must appear in this order but need not be adjacent, so other handlers
    // may sit between them; with {BMP, XPM, PNG, JPEG, GIF}, next reaches 4 and the check passes.
    size_t next = 0;
    for (const std::string& h : handlers) {
        if (next < expected.size() && h == expected[next])
            ++next;
    }
    EXPECT_EQ(next, expected.size()) << testing::PrintToString(handlers);
}

TEST(Application, PlacementKeepsWindowsOnTheScreen)
{
    CApp& app = App();
    // Every expected placement below is worked out against this 1440 x 900 screen.
    ASSERT_EQ(wxSystemSettings::GetMetric(wxSYS_SCREEN_X), 1440);
    ASSERT_EQ(wxSystemSettings::GetMetric(wxSYS_SCREEN_Y), 900);
    wxFileConfig& config = *app.GetConfig();
    // The keys must be absent so that the first loads show the defaults used when nothing is
    // stored.
    for (const char* key : {"WindowPosX", "WindowPosY", "WindowSizeX", "WindowSizeY"})
        ASSERT_FALSE(config.HasEntry(key)) << "only this test stores a placement";

    wxPoint position;
    wxSize size;
    app.LoadWindowPosition(&position);
    app.LoadWindowSize(&size);
    EXPECT_EQ(position, wxPoint(0, 30)) << "nothing stored";
    EXPECT_EQ(size, wxSize(800, 600)) << "nothing stored";

    struct SPosCase {
        wxPoint stored, loaded;
    };
    // The cases keep x between 0 and 1390 (1440 - 50) and y between 30 and 850 (900 - 50); for
    // example, 2000,5 loads as 1390,30, and 1391,851 loads as 1390,850.
    for (const SPosCase& c : {SPosCase{{2000, 5}, {1390, 30}}, SPosCase{{-20, 400}, {0, 400}},
                              SPosCase{{1390, 850}, {1390, 850}}, SPosCase{{1391, 851}, {1390, 850}}}) {
        config.Write("WindowPosX", c.stored.x);
        config.Write("WindowPosY", c.stored.y);
        app.LoadWindowPosition(&position);
        EXPECT_EQ(position, c.loaded) << c.stored.x << "," << c.stored.y;
    }
    struct SSizeCase {
        wxSize stored, loaded;
    };
    // The size stays between the minimum size of 100 x 50 and the whole screen; for example, 80 x
    // 40 becomes 100 x 50, 3000 becomes 1440, and 99 x 901 becomes 100 x 900.
    for (const SSizeCase& c : {SSizeCase{{80, 40}, {100, 50}}, SSizeCase{{3000, 700}, {1440, 700}},
                               SSizeCase{{1440, 900}, {1440, 900}}, SSizeCase{{99, 901}, {100, 900}}}) {
        config.Write("WindowSizeX", c.stored.x);
        config.Write("WindowSizeY", c.stored.y);
        app.LoadWindowSize(&size);
        EXPECT_EQ(size, c.loaded) << c.stored.x << "x" << c.stored.y;
    }

    // Saving keeps the same rules.
    app.SaveWindowPosition(wxPoint(5000, -5));
    app.SaveWindowSize(wxSize(10, 5000));
    // 5000,-5 is clamped to 1390,30 before it is stored, and 10 x 5000 is stored as 100 x 900.
    EXPECT_EQ(config.ReadLong("WindowPosX", 0), 1390);
    EXPECT_EQ(config.ReadLong("WindowPosY", 0), 30);
    EXPECT_EQ(config.ReadLong("WindowSizeX", 0), 100);
    EXPECT_EQ(config.ReadLong("WindowSizeY", 0), 900);
}

TEST(Application, APlacementAgainstAnUnknownScreenChangesNothing)
{
    // These values lie outside every limit, so any clamping would show as a change.
    int x = -20, y = 5000, width = 5, height = 5000;
    for (const wxSize& screen : {wxSize(-1, 900), wxSize(1440, -1)}) {
        // A screen dimension of -1 counts as unknown; both restricters are static, so they can be
        // called without the application.
        CApplication::S_RestrictPos(screen.x, screen.y, &x, &y);
        CApplication::S_RestrictSize(screen.x, screen.y, wxSize(100, 50), &width, &height);
        EXPECT_EQ(wxPoint(x, y), wxPoint(-20, 5000));
        EXPECT_EQ(wxSize(width, height), wxSize(5, 5000));
    }
}

TEST(Application, NothingStoresTheWorkingFolder)
{
    CApp& app = App();
    // A fresh store gives an empty working folder and has no entry for it.
    EXPECT_EQ(app.Load(CApp::eRegWorkingDir), "");
    EXPECT_FALSE(app.GetConfig()->HasEntry("WorkingDir"));
    // The setting itself works.
    app.Save(CApp::eRegWorkingDir, "/some/where");
    EXPECT_EQ(app.Load(CApp::eRegWorkingDir), "/some/where");
    app.Save(CApp::eRegWorkingDir, "");
}

} // namespace
