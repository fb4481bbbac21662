// The report of the last batch ("Last batch report"): every file of the batch
// with its outcome (converted, failed with the full text, not reached), its
// name and folder and its result's path, the selected line in full below the
// list (the full paths and the whole reason), a button that opens
// the selected source's folder in the file manager, and "Copy", which puts the
// whole report on the clipboard as text.
//
// Threads: GUI thread only.
#pragma once

#include <wx/dialog.h>

#include "Mediator.h"

class wxButton;
class wxListCtrl;
class wxListEvent;
class wxTextCtrl;

class CReportDialog : public wxDialog {
public:
    static const char* const kTitle; // "Last batch report"

    CReportDialog(wxWindow* parent, const SBatchReport& report);

    wxListCtrl* GetList() const { return m_list; }

    // The folder the file manager opens for a line: the source's folder, or
    // the line's own path when it is a folder.
    static wxString S_GetFolderOf(const SReportRow& row);

private:
    void OnSelected(wxListEvent& event);
    void OnOpenFolder(wxCommandEvent& event);
    void OnCopy(wxCommandEvent& event);
    void Select(long index);

    SBatchReport m_report;
    wxListCtrl* m_list = nullptr;
    wxTextCtrl* m_details = nullptr;
    wxButton* m_openFolder = nullptr;
    long m_selected = -1;
};
