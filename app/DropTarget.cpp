/*
 * Each drag event first tells the optional hover sink and then defers to the library's base
 * handling; a drop clears the hover before the model receives the paths.
 */
#include "DropTarget.h"

bool CDropTarget::OnDropFiles(wxCoord /*x*/, wxCoord /*y*/, const wxArrayString& fileNames)
{
    if (m_hover)
        m_hover->OnDropHover(false);
    m_model.OnDropFiles(fileNames);
    return true;
}

wxDragResult CDropTarget::OnEnter(wxCoord x, wxCoord y, wxDragResult def)
{
    if (m_hover)
        m_hover->OnDropHover(true);
    return wxFileDropTarget::OnEnter(x, y, def);
}

void CDropTarget::OnLeave()
{
    if (m_hover)
        m_hover->OnDropHover(false);
    wxFileDropTarget::OnLeave();
}
