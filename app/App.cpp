#include "App.h"

#include <chrono>
#include <csignal>

#include <wx/fileconf.h>

#include "Brask/Thread/EventLoop.h"
#include "Brask/Thread/StopRequest.h"
#include "Brask/Transcode/ConversionMemory.h"
#include "CmdLine.h"
#include "FrmMain.h"
#include "TranscodeController.h"
#include "VektoraVersion.h"

const char* const CApp::s_kRegString[] = {"WorkingDir"};
const char* const CApp::kKeepGoingKey = "KeepGoing";

namespace {

// Well past the delay of a finished transcoder's deletion.
constexpr std::chrono::milliseconds kFinishedTranscoderDelay(20);

} // namespace

CApp::CApp() : Brask::CApplication(VektoraVersion::kName, VektoraVersion::kVersion, VektoraVersion::kBuild) {}

CApp::~CApp() = default;

bool CApp::OnInit()
{
    // The memory of the command line's conversions, for the same engine.
    Brask::Transcode::KeepLargeBuffers();
    Brask::CApplication::OnInit();

    CCmdLine::SConfig config;
    CCmdLine(argc, argv).Parse(&config); // read and discarded: nothing depends on it

    m_frame = new CFrmMain(GetName(), *this);
    m_controller = std::make_unique<CTranscode>(*this);
    bool keepGoing = false;
    if (GetConfig())
        GetConfig()->Read(kKeepGoingKey, &keepGoing, false);
    m_controller->SetKeepGoing(keepGoing);
    m_frame->CheckKeepGoing(keepGoing);

    SetTopWindow(m_frame);
    BringToFront(m_frame);

    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        SetSignalHandler(signal, &CApp::OnTerminate);
    return true;
}

int CApp::OnExit()
{
    m_frame = nullptr;
    m_controller.reset(); // stops a running conversion and waits for its jobs
    // A file's transcoder that finished just before the window closed is
    // deleted by a one-shot timer a millisecond later (CDelayedDelete), which
    // only an event loop fires: dispatch for a moment so that it goes before
    // the program ends.
    Brask::Thread::RunEventLoopFor(kFinishedTranscoderDelay);
    return Brask::CApplication::OnExit();
}

void CApp::OnTerminate(int /*signal*/)
{
    // Called from the event loop, not from the signal: closing is safe here.
    CApp* app = dynamic_cast<CApp*>(wxTheApp);
    if (!app)
        return;
    if (app->m_frame)
        app->m_frame->Close(true);
    else
        app->ExitMainLoop();
    // The window goes in idle time, which nothing else may bring about now.
    wxWakeUpIdle();
}

wxString CApp::Load(ERegString key) const
{
    wxString value;
    if (GetConfig())
        GetConfig()->Read(s_kRegString[key], &value, wxString());
    return value;
}

void CApp::Save(ERegString key, const wxString& value)
{
    if (GetConfig())
        GetConfig()->Write(s_kRegString[key], value);
}

void CApp::OnDropFiles(const wxArrayString& paths)
{
    if (m_controller)
        m_controller->OnDropFiles(paths);
}

void CApp::OnCancel()
{
    if (m_controller)
        m_controller->OnCancel();
}

void CApp::OnShutdown()
{
    // The conversion in progress stops at once, not at the end of its file:
    // its running stroke jobs and the verification end early, and deleting
    // it removes its part file.
    Brask::Thread::RequestStop();
    if (m_controller)
        m_controller->OnShutdown();
    // The window is going: what the conversion still reports has nowhere to go.
    m_frame = nullptr;
}

void CApp::OnAbout()
{
    if (m_controller)
        m_controller->OnAbout();
}

void CApp::OnShowReport()
{
    if (m_controller)
        m_controller->OnShowReport();
}

void CApp::OnKeepGoing(bool on)
{
    if (GetConfig()) {
        GetConfig()->Write(kKeepGoingKey, on);
        GetConfig()->Flush();
    }
    if (m_controller)
        m_controller->OnKeepGoing(on);
}

void CApp::SetFileText(const wxString& text)
{
    if (m_frame)
        m_frame->SetFileText(text);
}

void CApp::EnableReport(bool enable)
{
    if (m_frame)
        m_frame->EnableReport(enable);
}

void CApp::ShowReport(const SBatchReport& report)
{
    if (m_frame)
        m_frame->ShowReport(report);
}

void CApp::SetText(const wxString& text)
{
    if (m_frame)
        m_frame->SetText(text);
}

void CApp::SetProgress(unsigned percent)
{
    if (m_frame)
        m_frame->SetProgress(percent);
}

void CApp::EnableCancel(bool enable)
{
    if (m_frame)
        m_frame->EnableCancel(enable);
}

void CApp::ShowDialog(const wxString& title, const wxString& message)
{
    if (m_frame)
        m_frame->ShowDialog(title, message);
}
