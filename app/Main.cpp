// The window program's entry: --help and --version are answered at once (they
// need no display); otherwise the widget library creates the one CApp and
// runs its start-up, the event loop and its exit.
#include <cstdio>

#include "App.h"
#include "CmdLine.h"

wxIMPLEMENT_APP_NO_MAIN(CApp);

int main(int argc, char** argv)
{
    wxDISABLE_DEBUG_SUPPORT(); // as the library's own entry does: no assertions or debug logs in release builds
    switch (CCmdLine::S_FindInfoRequest(argc, argv)) {
    case CCmdLine::eHelpRequest: std::fputs(CCmdLine::S_GetHelpText().c_str(), stdout); return 0;
    case CCmdLine::eVersionRequest: std::fputs(CCmdLine::S_GetVersionText().c_str(), stdout); return 0;
    case CCmdLine::eNoInfoRequest: break;
    }
    return wxEntry(argc, argv);
}
