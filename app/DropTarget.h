// The window's drop target: every drop of files is accepted and its paths go,
// unchanged and in the order the platform delivers them, to the model in one
// call. While a drag is over the window, its hover sink is told, so that the
// window can show that the drop will be taken.
//
// Threads: GUI thread (the platform's drag-and-drop machinery calls it there).
#pragma once

#include <wx/dnd.h>

#include "Mediator.h"

// Told when a drag enters the window and when it leaves it (or drops).
class IDropHover {
public:
    virtual void OnDropHover(bool over) = 0;

protected:
    ~IDropHover() = default;
};

class CDropTarget : public wxFileDropTarget {
public:
    explicit CDropTarget(IModel& model, IDropHover* hover = nullptr) : m_model(model), m_hover(hover) {}

    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& fileNames) override;
    wxDragResult OnEnter(wxCoord x, wxCoord y, wxDragResult def) override;
    void OnLeave() override;

private:
    IModel& m_model;
    IDropHover* m_hover;
};
