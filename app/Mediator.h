// The mediator between the window and the conversion logic. The window knows
// the rest of the program only through IModel (the user's actions); the
// conversion controller knows the window only through IView (texts, gauge,
// Cancel, dialogs, the last batch's report). The application object
// implements both and forwards each call to the other side; the command-line
// program implements IView itself.
//
// The interfaces hold no data and are never deleted through.
//
// Threads: every call runs on the GUI thread (the thread of the event loop).
#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

#include <vector>

// One line of a batch's report: a source file with what became of it, or
// anything else that failed the batch (a folder that could not be read).
struct SReportRow {
    enum EOutcome : int {
        eConverted = 0,
        eFailed = 1,
        eNotReached = 2, // the batch ended before this file
    };

    wxString source; // the source file (or the folder) the line is about
    wxString result; // where its result is, or would have gone; empty when it has none
    EOutcome outcome = eNotReached;
    wxString text; // why it failed: the full status text
};

// What the last batch did, for the window's report.
struct SBatchReport {
    wxString summary; // the batch's final status text
    std::vector<SReportRow> rows;
};

class IModel {
public:
    virtual void OnDropFiles(const wxArrayString& paths) = 0;
    virtual void OnCancel() = 0;
    virtual void OnShutdown() = 0;
    virtual void OnAbout() = 0;
    // The user asks for the last batch's report.
    virtual void OnShowReport() = 0;
    // The user switches "Continue after a failed file".
    virtual void OnKeepGoing(bool on) = 0;

protected:
    ~IModel() = default;
};

class IView {
public:
    virtual void SetText(const wxString& text) = 0;
    virtual void SetProgress(unsigned percent) = 0;
    virtual void EnableCancel(bool enable) = 0;
    virtual void ShowDialog(const wxString& title, const wxString& message) = 0;
    // The second, smaller status line: the file a failure belongs to; empty
    // when there is none.
    virtual void SetFileText(const wxString& text) = 0;
    // Whether a report of the last batch can be shown.
    virtual void EnableReport(bool enable) = 0;
    // Shows the last batch's report; returns when it is closed.
    virtual void ShowReport(const SBatchReport& report) = 0;

protected:
    ~IView() = default;
};

class IController : public IModel, public IView {
protected:
    ~IController() = default;
};
