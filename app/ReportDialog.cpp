/*
 * Builds the batch report dialog from its own copy of the report: a summary line, a four-column
 * list with one line per row, a read-only box that shows the selected row in full, and Open
 * Folder, Copy and Close buttons. Selection drives the rest. The constructor and the list's
 * selection event both call Select, which records the index, enables Open Folder and fills the
 * details box. Open Folder then reads the recorded row. Copy, by button or Ctrl+C, puts the
 * controller's text form of the whole report on the clipboard. Each list line, copy and open is
 * also passed to the test hook.
 */
#include "ReportDialog.h"

#include <wx/accel.h>
#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/filename.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "Brask/FileSystem/FileSystem.h"
#include "TestHook.h"
#include "TranscodeController.h"

const char* const CReportDialog::kTitle = "Last batch report";

namespace {

enum EColumn : int {
    eColumnOutcome = 0,
    eColumnFile = 1,
    eColumnFolder = 2,
    eColumnResult = 3,
};

// What the last column stands for: the result of a converted file, the reason
// of a failed one.
wxString ResultOrReason(const SReportRow& row)
{
    // A failed row's column holds its full reason. Any other row shows its result path, which is
    // empty for a row that was not reached.
    return row.outcome == SReportRow::eFailed ? row.text : row.result;
}

// As the last column shows it: a result beside its source without the
// source's folder, which has a column of its own ("vsmp3/Grand.vsmp3").
wxString ShownResultOrReason(const SReportRow& row)
{
    const wxString text = ResultOrReason(row);
    // With the separator kept, the folder ends in a slash, so removing it leaves a relative part.
    // Example: source /m/a/Grand.vsmp, result /m/a/vsmp3/Grand.vsmp3 and folder /m/a/ give
    // vsmp3/Grand.vsmp3. Failed rows, and results outside the source's folder, are shown whole.
    const wxString folder = wxFileName(row.source).GetPath(wxPATH_GET_SEPARATOR);
    if (row.outcome == SReportRow::eConverted && !folder.empty() && text.StartsWith(folder))
        return text.Mid(folder.length());
    return text;
}

} // namespace

CReportDialog::CReportDialog(wxWindow* parent, const SBatchReport& report)
    : wxDialog(parent, wxID_ANY, kTitle, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_report(report)
{
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_ANY, m_report.summary), 0, wxALL, 10);

    // Single selection keeps exactly one recorded index, which Select and OnOpenFolder rely on.
    m_list = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxSize(760, 260), wxLC_REPORT | wxLC_SINGLE_SEL);
    // Names first: a long folder is cut before the name it holds would be.
    m_list->AppendColumn("Outcome", wxLIST_FORMAT_LEFT, 90);
    m_list->AppendColumn("File", wxLIST_FORMAT_LEFT, 190);
    m_list->AppendColumn("Folder", wxLIST_FORMAT_LEFT, 200);
    m_list->AppendColumn("Result or reason", wxLIST_FORMAT_LEFT, 270);
    // Items are inserted at index i in order, so a list index equals the row's index in
    // m_report.rows, and that is how Select and OnOpenFolder read the row back.
    for (size_t i = 0; i < m_report.rows.size(); ++i) {
        const SReportRow& row = m_report.rows[i];
        const wxFileName path(row.source);
        const long item = m_list->InsertItem(static_cast<long>(i), CTranscode::S_GetOutcomeText(row.outcome));
        m_list->SetItem(item, eColumnFile, path.GetFullName());
        m_list->SetItem(item, eColumnFolder, path.GetPath());
        m_list->SetItem(item, eColumnResult, ShownResultOrReason(row));
        // The hook gets the full result or reason, not the column's shortened form.
        TestHook::Record("row", CTranscode::S_GetOutcomeText(row.outcome), row.source, ResultOrReason(row));
    }
    top->Add(m_list, 1, wxLEFT | wxRIGHT | wxEXPAND, 10);

    // The selected line in full: a long reason or path does not fit a column.
    m_details = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxSize(-1, 70),
                               wxTE_MULTILINE | wxTE_READONLY | wxTE_WORDWRAP);
    top->Add(m_details, 0, wxALL | wxEXPAND, 10);

    wxBoxSizer* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_openFolder = new wxButton(this, wxID_ANY, "Open &Folder");
    wxButton* copy = new wxButton(this, wxID_COPY, "&Copy");
    wxButton* close = new wxButton(this, wxID_CLOSE, "Close");
    buttons->Add(m_openFolder, 0, wxRIGHT, 5);
    buttons->Add(copy, 0, wxRIGHT, 5);
    buttons->AddStretchSpacer();
    buttons->Add(close, 0);
    top->Add(buttons, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 10);
    SetSizerAndFit(top);
    // Escape and the affirmative action both map to Close, so either one ends the modal dialog.
    SetEscapeId(wxID_CLOSE);
    SetAffirmativeId(wxID_CLOSE);
    close->SetDefault();

    // Ctrl+C copies the report as the button does.
    wxAcceleratorEntry copyKey(wxACCEL_CTRL, 'C', wxID_COPY);
    SetAcceleratorTable(wxAcceleratorTable(1, &copyKey));
    // The accelerator arrives as a menu event, not a button event, so OnCopy is bound to both.
    Bind(wxEVT_MENU, &CReportDialog::OnCopy, this, wxID_COPY);

    m_list->Bind(wxEVT_LIST_ITEM_SELECTED, &CReportDialog::OnSelected, this);
    m_openFolder->Bind(wxEVT_BUTTON, &CReportDialog::OnOpenFolder, this);
    copy->Bind(wxEVT_BUTTON, &CReportDialog::OnCopy, this);

    // The first failure is what the user came for; else the first line.
    long first = m_report.rows.empty() ? -1 : 0;
    // first starts at 0, or at -1 for an empty report, and the loop moves it to the first failed
    // row. Example: the outcomes converted, failed, failed give 1.
    for (size_t i = 0; i < m_report.rows.size(); ++i) {
        if (m_report.rows[i].outcome == SReportRow::eFailed) {
            first = static_cast<long>(i);
            break;
        }
    }
    // Fills the details box and sets Open Folder for the chosen line. With -1 it clears the box
    // and disables the button.
    Select(first);
    if (first >= 0) {
        // The list's own highlight and focus are set to match, but only when there is a line to
        // select.
        m_list->SetItemState(first, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                             wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        m_list->EnsureVisible(first);
    }
    m_list->SetFocus();
    CentreOnParent();
}

wxString CReportDialog::S_GetFolderOf(const SReportRow& row)
{
    // A source that is itself a directory, as a failed folder row is, is returned as it is. Any
    // other source gives its containing folder.
    if (Brask::FileSystem::Fix_DoesDirExist(row.source))
        return row.source;
    return wxFileName(row.source).GetPath();
}

void CReportDialog::Select(long index)
{
    // OnOpenFolder acts on the recorded index. A negative value means that nothing is selected.
    m_selected = index;
    m_openFolder->Enable(index >= 0);
    if (index < 0) {
        m_details->Clear();
        return;
    }
    const SReportRow& row = m_report.rows[static_cast<size_t>(index)];
    // Example: a failed row gives "failed: /m/a/x.vsmp" and its reason on the next line. The arrow
    // line appears only when a result is set.
    wxString text = CTranscode::S_GetOutcomeText(row.outcome) + ": " + row.source;
    if (!row.result.empty())
        text += "\n-> " + row.result;
    if (!row.text.empty())
        text += "\n" + row.text;
    // ChangeValue replaces the text without sending a text-changed event.
    m_details->ChangeValue(text);
}

void CReportDialog::OnSelected(wxListEvent& event)
{
    Select(event.GetIndex());
}

void CReportDialog::OnOpenFolder(wxCommandEvent& /*event*/)
{
    // Covers an empty report, where nothing was ever selected.
    if (m_selected < 0)
        return;
    const wxString folder = S_GetFolderOf(m_report.rows[static_cast<size_t>(m_selected)]);
    TestHook::Record("open", folder);
    // The folder is handed to the system's default handler for it.
    wxLaunchDefaultApplication(folder);
}

void CReportDialog::OnCopy(wxCommandEvent& /*event*/)
{
    const wxString text = CTranscode::S_GetReportText(m_report);
    // The locker opens the clipboard for this scope. The data is set only if it opened, and the
    // hook records the text either way.
    wxClipboardLocker locker;
    if (!!locker)
        wxTheClipboard->SetData(new wxTextDataObject(text));
    TestHook::Record("copied", text);
}
