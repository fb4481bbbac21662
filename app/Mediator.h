// The mediator between the window and the conversion logic. The window knows
// the rest of the program only through IModel (the user's actions); the
// conversion controller knows the window only through IView (texts, gauge,
// Cancel, dialogs). The application object implements both and forwards each
// call to the other side; the command-line program implements IView itself.
//
// The interfaces hold no data and are never deleted through.
//
// Threads: every call runs on the GUI thread (the thread of the event loop).
#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

class IModel {
public:
    virtual void OnDropFiles(const wxArrayString& paths) = 0;
    virtual void OnCancel() = 0;
    virtual void OnShutdown() = 0;
    virtual void OnAbout() = 0;

protected:
    ~IModel() = default;
};

class IView {
public:
    virtual void SetText(const wxString& text) = 0;
    virtual void SetProgress(unsigned percent) = 0;
    virtual void EnableCancel(bool enable) = 0;
    virtual void ShowDialog(const wxString& title, const wxString& message) = 0;

protected:
    ~IView() = default;
};

class IController : public IModel, public IView {
protected:
    ~IController() = default;
};
