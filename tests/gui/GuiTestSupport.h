// Shared pieces of the window tests: the application object started once
// (CApp::OnInit, which makes the window and the controller), driving the
// event loop, and what the application held before it was started.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include <wx/gdicmn.h>
#include <wx/string.h>

class CApp;

namespace VektoraGuiTest {

// The application's state right after construction, before OnInit.
struct SAppAtConstruction {
    bool current = false; // Brask::CApplication::S_Get() was the object
    wxString name;
    unsigned version = 0;
    unsigned build = 0;
    bool config = true;
    wxSize minSize;
};

void RecordAppAtConstruction(const CApp& app);
const SAppAtConstruction& AppAtConstruction();

void SetHomeDir(const std::string& path);
const std::string& HomeDir();

// The application, started on the first call (OnInit: window and controller).
CApp& App();
// Runs OnExit if the application was started.
void StopApp();

// Dispatches events (idle time included, so closed windows go) until done()
// is true or the timeout passes.
bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(120));
void RunFor(std::chrono::milliseconds duration);

} // namespace VektoraGuiTest
