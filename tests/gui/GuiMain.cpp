// main of the window tests: one application object, the program's own CApp,
// set up with the widget library's GUI (a display is needed: ctest runs this
// program on its own Xvfb server, see xvfb.py). The settings store goes to a
// scratch home folder, never the user's.
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>
#include <wx/debug.h>
#include <wx/init.h>

#include "App.h"
#include "GuiTestSupport.h"
#include "common/TestSupport.h"

namespace {

// A failed check of the library is a failed test, not a message box that
// waits for a click.
void OnLibraryAssert(const wxString& file, int line, const wxString& function, const wxString& condition,
                     const wxString& message)
{
    ADD_FAILURE_AT(file.utf8_str(), line)
        << "widget library check failed in " << function << ": " << condition << " " << message;
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    VektoraTest::CScratchDir home;
    setenv("HOME", home.Path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", home.File(".config").c_str(), 1);
    VektoraGuiTest::SetHomeDir(home.Path());

    wxSetAssertHandler(OnLibraryAssert);
    CApp* app = new CApp;
    VektoraGuiTest::RecordAppAtConstruction(*app);
    wxApp::SetInstance(app);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "The widget library could not start (is there a display?).\n");
        return 1;
    }
    const int result = RUN_ALL_TESTS();
    VektoraGuiTest::StopApp();
    wxEntryCleanup();
    return result;
}
