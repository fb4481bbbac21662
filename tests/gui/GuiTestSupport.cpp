/*
 * Keeps the process-wide state behind the window-test helpers: a snapshot of the application taken
 * before it starts, the scratch home path, and a flag that lets App() run OnInit only on its first
 * call and StopApp() run OnExit only after such a call. RunUntil drives the event loop with a
 * callback that runs the application's idle processing, and RunFor sets a clock deadline on top of
 * it.
 */
#include "GuiTestSupport.h"

#include <wx/app.h>

#include "App.h"
#include "Brask/Thread/EventLoop.h"

namespace VektoraGuiTest {

namespace {

SAppAtConstruction g_atConstruction;
std::string g_home;
bool g_started = false;

} // namespace

void RecordAppAtConstruction(const CApp& app)
{
    g_atConstruction.current = Brask::CApplication::S_Get() == &app;
    g_atConstruction.name = app.GetName();
    g_atConstruction.version = app.GetVersion();
    g_atConstruction.build = app.GetBuild();
    g_atConstruction.config = app.GetConfig() != nullptr;
    g_atConstruction.minSize = app.GetMinSize();
}

const SAppAtConstruction& AppAtConstruction()
{
    return g_atConstruction;
}

void SetHomeDir(const std::string& path)
{
    g_home = path;
}

const std::string& HomeDir()
{
    return g_home;
}

CApp& App()
{
    CApp& app = *static_cast<CApp*>(wxTheApp);
    if (!g_started) {
        // Set before OnInit, so a call to App() made during OnInit does not start the application
        // a second time.
        g_started = true;
        app.OnInit();
    }
    return app;
}

void StopApp()
{
    if (g_started)
        static_cast<CApp*>(wxTheApp)->OnExit();
    g_started = false;
}

bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    return Brask::Thread::RunEventLoopUntil(done, timeout, [] { wxTheApp->ProcessIdle(); });
}

void RunFor(std::chrono::milliseconds duration)
{
    const auto end = std::chrono::steady_clock::now() + duration;
    // The timeout is a second longer than the wait, so the deadline normally ends the loop rather
    // than the timeout.
    RunUntil([&] { return std::chrono::steady_clock::now() >= end; }, duration + std::chrono::seconds(1));
}

} // namespace VektoraGuiTest
