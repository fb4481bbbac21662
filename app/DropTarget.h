// The drop target of the window's logo: every drop of files is accepted and
// its paths go, unchanged and in the order the platform delivers them, to the
// model in one call. Entering, dragging over and leaving keep the library's
// default behaviour.
//
// Threads: GUI thread (the platform's drag-and-drop machinery calls it there).
#pragma once

#include <wx/dnd.h>

#include "Mediator.h"

class CDropTarget : public wxFileDropTarget {
public:
    explicit CDropTarget(IModel& model) : m_model(model) {}

    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& fileNames) override;

private:
    IModel& m_model;
};
