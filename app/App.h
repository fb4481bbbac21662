// The window program's application object: the mediator between the window
// (CFrmMain, which knows the program only as IModel) and the conversion
// controller (CTranscode, which knows the window only as IView). Each IModel
// call goes unchanged to the controller, each IView call to the window.
//
// Start-up (OnInit): the application base's set-up, the command line read and
// discarded, the window, the controller (its batches verified, and going on
// after a failed file when the stored setting says so), the window brought to
// the front.
//
// The settings store holds one key the program writes: "KeepGoing", the
// state of "Continue after a failed file" (absent: off), written when the
// user switches it.
// Closing the window ends the program: from the close request on, the
// controller's reports no longer reach the window, and OnExit deletes the
// controller, which stops a running conversion in order (its jobs end, the
// unfinished result is removed) before anything they use is freed, then lets
// the delayed deletion of a file's transcoder that has just finished take
// place. A TERM, an interrupt or a hang-up closes the window the same way.
//
// Threads: GUI thread only.
#pragma once

#include <memory>

#include <wx/string.h>

#include "Brask/Application.h"
#include "Mediator.h"

class CFrmMain;
class CTranscode;

class CApp : public Brask::CApplication, public IController {
public:
    // String settings of the application object; no flow reads or writes them.
    enum ERegString : int {
        eRegWorkingDir = 0, // "WorkingDir"
    };
    static const char* const s_kRegString[];
    static const char* const kKeepGoingKey; // "KeepGoing"

    CApp();
    ~CApp() override;

    bool OnInit() override;
    int OnExit() override;

    wxString Load(ERegString key) const;
    void Save(ERegString key, const wxString& value);

    // IModel: to the controller.
    void OnDropFiles(const wxArrayString& paths) override;
    void OnCancel() override;
    void OnShutdown() override;
    void OnAbout() override;
    void OnShowReport() override;
    // Also stores the setting.
    void OnKeepGoing(bool on) override;

    // IView: to the window, while it is open.
    void SetText(const wxString& text) override;
    void SetProgress(unsigned percent) override;
    void EnableCancel(bool enable) override;
    void ShowDialog(const wxString& title, const wxString& message) override;
    void SetFileText(const wxString& text) override;
    void EnableReport(bool enable) override;
    void ShowReport(const SBatchReport& report) override;

    CFrmMain* GetMainWindow() const { return m_frame; }
    CTranscode* GetController() const { return m_controller.get(); }

private:
    static void OnTerminate(int signal);

    CFrmMain* m_frame = nullptr; // the library owns the window
    std::unique_ptr<CTranscode> m_controller;
};

wxDECLARE_APP(CApp);
