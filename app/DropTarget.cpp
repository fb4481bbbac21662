#include "DropTarget.h"

bool CDropTarget::OnDropFiles(wxCoord /*x*/, wxCoord /*y*/, const wxArrayString& fileNames)
{
    m_model.OnDropFiles(fileNames);
    return true;
}
