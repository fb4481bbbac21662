/*
 * Runs conversion batches for the view and keeps the last batch's report. A drop passes from
 * OnDropFiles through GetInputFiles, which keeps only .vsmp paths and notes the kind of the last
 * file seen, to Transcode. Transcode builds the report rows, starts an asynchronous
 * CTranscodeMulti and, when the start succeeds, calls OnBegin to set the busy flag. The batch then
 * calls back here: OnFileEnd fills each file's row, OnTranscodeProgress moves the gauge and
 * OnTranscodeCompleted writes the final text. Every path that ends a batch, whether it failed to
 * start or finished, goes through EndReport, which names the failed files and enables the report.
 */
#include "TranscodeController.h"

#include <memory>

#include <wx/filename.h>
#include <wx/platinfo.h>

#include "Brask/FileSystem/FileCollection.h"

using Brask::FileSystem::CFileCollection;
using Brask::FileSystem::CFileExtension;
using Brask::Transcode::CTranscodeMulti;

const char* const CTranscode::kAppName = VektoraVersion::kName;

namespace {

constexpr Brask::Transcode::ITranscode::EResult kSuccess = Brask::Transcode::ITranscode::EResult::eSuccess;

// The models named in the About text.
const char* const kModelsV12[] = {"VK-40", "VK-60", "VK-88 Stage"};
const char* const kModelsV3[] = {"VK-60 mk2", "VK-88 Stage mk2", "VK Studio"};

} // namespace

// The view starts blank: no text, an empty gauge and Cancel disabled.
CTranscode::CTranscode(IView& view) : m_view(view)
{
    m_view.SetText(wxString());
    m_view.SetProgress(0);
    m_view.EnableCancel(false);
}

CTranscode::~CTranscode() = default;

void CTranscode::OnDropFiles(const wxArrayString& paths)
{
    // A drop during a batch changes only the status text. The running batch and its report are
    // left untouched.
    if (m_busy) {
        m_view.SetText("Busy converting! Try again in a while...");
        return;
    }
    // Failures held back from before this drop are discarded, so the next report holds only those
    // recorded from here on.
    m_collectionFailures.clear();
    GetInputFiles(paths, m_inputFiles, m_droppedNames);
    Transcode(m_inputFiles);
}

void CTranscode::AddReportFailure(const wxString& path, const wxString& text)
{
    SReportRow row;
    row.source = path;
    row.outcome = SReportRow::eFailed;
    row.text = text;
    // While a batch runs, the row joins its report at once. Otherwise it waits in
    // m_collectionFailures, which Transcode puts in front of the file rows.
    if (m_busy)
        m_report.rows.push_back(row);
    else
        m_collectionFailures.push_back(row);
}

void CTranscode::GetInputFiles(const wxArrayString& dropped, wxArrayString& inputs, wxArrayString& names)
{
    inputs.Clear();
    names.Clear();
    std::unique_ptr<CFileCollection> files = CFileCollection::S_Create(dropped);
    const CFileExtension source("vsmp");
    const CFileExtension converted("vsmp3");
    // Only .vsmp paths become inputs. m_lastFileKind ends as the kind of the last file iterated,
    // and it matters only when no input was found, where it picks the message.
    for (CFileCollection::CIterator it = files->Begin(); it != files->End(); ++it) {
        const CFileExtension ext = it->GetExtension();
        if (ext == source) {
            inputs.Add(it->GetFullPath());
            m_lastFileKind = eKindSource;
        } else if (ext == converted) {
            m_lastFileKind = eKindConverted;
        } else {
            m_lastFileKind = eKindOther;
        }
    }
    files->GetFileNames(names);
    // The count comes from the collection's names, not from the inputs, and it chooses between the
    // singular and plural wording.
    m_droppedCnt = names.GetCount();
}

wxString CTranscode::GetDroppedFilesInfoString() const
{
    const bool one = m_droppedCnt == 1;
    // Example: a single dropped .txt file gives the "not an vsmp file" message. Any kind other
    // than the two named ones falls to "Nothing to do!".
    switch (m_lastFileKind) {
    case eKindOther: return one ? "Dropped file is not an vsmp file!" : "Dropped files are not vsmp files!";
    case eKindConverted:
        return one ? "Dropped file is already an vsmp3 file!" : "Dropped files are already vsmp3 files!";
    default: return "Nothing to do!";
    }
}

Brask::Transcode::STranscodeInfo CTranscode::S_GetBatchParameters()
{
    Brask::Transcode::STranscodeInfo parameters; // verified, and ending at the first failure
    parameters.transcodeInfo = Brask::Codec::STranscodeInfo(kTranscodeApp, kBuild);
    // The result's name depends on this target codec, so S_GetResultPath and the batch name the
    // same file because both start from these parameters.
    parameters.targetCodec = Brask::Codec::SCodec(Pexa::VektSmp::kFormat3, Pexa::VektSmp::kMetricSharc);
    return parameters;
}

wxString CTranscode::S_GetResultPath(const wxString& source)
{
    // The batch's own planning, so that a result is named before it runs
    // exactly where the batch will write it.
    return CTranscodeMulti::S_GetResultPath(source, S_GetBatchParameters().targetCodec);
}

wxString CTranscode::S_GetCompletedText(size_t fileCnt)
{
    // Example: 3 gives "3 files successfully converted to .vsmp3!". Zero falls through to the
    // error text.
    if (fileCnt == 1)
        return "File successfully converted to .vsmp3!";
    if (fileCnt >= 2)
        return wxString::Format("%d files successfully converted to .vsmp3!", static_cast<int>(fileCnt));
    return "An error occured: No files converted!";
}

wxString CTranscode::S_GetKeepGoingText(unsigned converted, unsigned fileCnt, unsigned failed)
{
    // The wording is chosen by the total alone: "1 of 1 file", but "0 of 2 files".
    return wxString::Format(fileCnt == 1 ? "%u of %u file converted, %u failed" : "%u of %u files converted, %u failed",
                            converted, fileCnt, failed);
}

wxString CTranscode::S_GetOutcomeText(SReportRow::EOutcome outcome)
{
    switch (outcome) {
    case SReportRow::eConverted: return "converted";
    case SReportRow::eFailed: return "failed";
    default: return "not reached";
    }
}

wxString CTranscode::S_GetReportText(const SBatchReport& report)
{
    // One summary line, then one line per row: the outcome, a tab and the source, then " ->
    // result" when a result is set and ": reason" when a reason is set. Example:
    // "converted\t/m/x.vsmp -> /m/vsmp3/x.vsmp3".
    wxString text = report.summary + "\n";
    for (const SReportRow& row : report.rows) {
        text += S_GetOutcomeText(row.outcome) + "\t" + row.source;
        if (!row.result.empty())
            text += " -> " + row.result;
        if (!row.text.empty())
            text += ": " + row.text;
        text += "\n";
    }
    return text;
}

void CTranscode::Transcode(const wxArrayString& inputs)
{
    // Whatever the gauge showed belongs to an earlier batch.
    m_view.SetProgress(0);
    m_view.SetFileText(wxString());
    // With no inputs only the message changes. The previous report, its rows and whether it can be
    // shown all stay as they were.
    if (inputs.IsEmpty()) {
        m_view.SetText(GetDroppedFilesInfoString());
        return;
    }
    m_batch.reset();
    m_report = SBatchReport();
    // The rows are ordered with collection failures first, then one not-reached row per input in
    // input order. OnFileEnd and the folder-error loop below both find the file rows by this
    // order.
    m_report.rows = m_collectionFailures;
    m_collectionFailures.clear();
    for (const wxString& source : inputs) {
        SReportRow row;
        row.source = source;
        m_report.rows.push_back(row);
    }
    // The report stays unavailable until EndReport runs for this batch.
    m_view.EnableReport(false);

    Brask::Transcode::STranscodeInfo parameters = S_GetBatchParameters();
    parameters.check = m_check;
    parameters.keepGoing = m_keepGoing;
    m_batch.reset(new CTranscodeMulti(*this, parameters, inputs, CTranscodeMulti::eOutputSubFolder));
    // This object also receives each file's end through OnFileEnd.
    m_batch->SetFileReport(this);
    const EResult r = m_batch->TranscodeAsync();
    // Success means only that the batch started. It then runs on and reports back through the
    // callbacks.
    if (r == kSuccess) {
        OnBegin();
        return;
    }
    // A result folder that cannot be made stops the batch before its first file.
    const size_t first = m_report.rows.size() - inputs.GetCount();
    if (const Brask::Transcode::CResultPlan* plan = m_batch->GetPlan()) {
        for (unsigned i = 0; i < plan->GetCount(); ++i) {
            if (!plan->GetFolderError(i).empty()) {
                SReportRow& row = m_report.rows[first + i];
                row.outcome = SReportRow::eFailed;
                row.text = GetRunErrorText(r) + " (" + plan->GetFolderError(i) + ")";
            }
        }
    }
    const wxString text = GetRunErrorText(r);
    m_view.SetText(text);
    // A batch that never started still ends with a report, so the rows of the folders that failed
    // can be seen.
    EndReport(text);
}

void CTranscode::OnFileBegin(unsigned /*index*/, unsigned /*count*/, const wxString& /*source*/,
                             const wxString& /*target*/)
{
}

void CTranscode::OnFileEnd(unsigned index, unsigned count, const wxString& /*source*/, const wxString& target, bool ok,
                           const wxString& text, const wxString& detail)
{
    // The files' rows follow the failures of the collection.
    if (m_report.rows.size() < count)
        return;
    // The batch's count files are the last count rows. Example: 5 rows, count 3 and index 1 give
    // row 3.
    SReportRow& row = m_report.rows[m_report.rows.size() - count + index];
    row.outcome = ok ? SReportRow::eConverted : SReportRow::eFailed;
    // A failed file gets no result path, so its report line shows no arrow.
    row.result = ok ? target : wxString();
    // A failed file's text gets its detail appended in brackets. A converted file keeps only the
    // text.
    row.text = ok || detail.empty() ? text : text + " (" + detail + ")";
}

wxString CTranscode::GetFileLabel(const wxString& source) const
{
    const wxString name = wxFileName(source).GetFullName();
    unsigned same = 0;
    for (const SReportRow& row : m_report.rows) {
        if (wxFileName(row.source).GetFullName() == name)
            ++same;
    }
    // A name that is shared by rows, counting the row itself, is shown as the full path so that
    // the failed-file list stays unambiguous. Example: a/x.vsmp and b/x.vsmp are both shown in
    // full, while a lone y.vsmp is shown as y.vsmp.
    return same > 1 ? source : name;
}

void CTranscode::EndReport(const wxString& summary)
{
    m_report.summary = summary;
    wxString failed;
    for (const SReportRow& row : m_report.rows) {
        if (row.outcome != SReportRow::eFailed)
            continue;
        if (!failed.empty())
            failed += ", ";
        failed += GetFileLabel(row.source);
    }
    // The failed rows are listed comma-separated in the second status line. When none failed the
    // list is empty, which clears that line.
    m_view.SetFileText(failed);
    m_view.EnableReport(true);
}

void CTranscode::OnShowReport()
{
    // Before the first batch the report has no rows, so nothing opens.
    if (!m_report.rows.empty())
        m_view.ShowReport(m_report);
}

wxString CTranscode::GetRunErrorText(EResult result) const
{
    // Without a batch object the text is empty.
    return m_batch ? m_batch->GetErrorText(result) : wxString();
}

void CTranscode::OnBegin()
{
    m_busy = true;
    m_view.SetText("Converting...");
}

void CTranscode::OnEnd()
{
    m_busy = false;
}

void CTranscode::OnTranscodeCompleted(EResult result, const Brask::Codec::Util::SDetails& /*details*/)
{
    m_busy = false;
    wxString text;
    const unsigned failed = m_batch ? m_batch->GetFailedCnt() : 0;
    // With keep-going on and at least one failure, the counts text takes precedence over the
    // batch's result. Example: 5 inputs, 3 done and 2 failed give "3 of 5 files converted, 2
    // failed".
    if (m_keepGoing && failed > 0)
        text = S_GetKeepGoingText(m_batch->GetDoneCnt(), static_cast<unsigned>(m_inputFiles.GetCount()), failed);
    else if (result != kSuccess)
        text = GetRunErrorText(result);
    else
        text = S_GetCompletedText(m_inputFiles.GetCount());
    // The same text goes to the status line and becomes the report's summary.
    m_view.SetText(text);
    EndReport(text);
}

void CTranscode::OnTranscodeProgress(unsigned percent)
{
    m_view.SetProgress(percent);
}

void CTranscode::OnTranscodeError(EResult /*result*/, const wxString& text)
{
    // Only the status line changes here. The rows and the final text are left to OnFileEnd and
    // OnTranscodeCompleted.
    m_view.SetText("An error occured: " + text);
}

wxString CTranscode::S_GetAboutTitle()
{
    return wxString::Format("About %s", kAppName);
}

wxString CTranscode::S_GetAboutText()
{
    // The platform the program runs on, for example "Linux x86_64".
    const wxPlatformInfo& info = wxPlatformInfo::Get();
    const wxString platform = info.GetOperatingSystemIdName() + " " + info.GetCpuArchitectureName();
    // The build date's year (the compiler's date text ends with it).
    const wxString date(__DATE__);
    // __DATE__ has the form "Mmm dd yyyy", so its last four characters are the build year.
    wxString year = date.Right(4);
    // Unless the build year is 2017 itself, the text names a range from 2017 to the build year.
    if (!year.IsSameAs("2017", false))
        year = "2017-" + year;
    // kVersion is kept in hundredths: 123 is shown as v1.23.
    wxString text = wxString::Format("%s v%.02f build %d [%s].", kAppName, kVersion / 100.0, kBuild, platform) + "\n";
    text += "Copyright " + year + " Fenk. All rights reserved.\n";
    text += "Converts instrument sample files of versions 1 and 2 into version 3.\n";
    text += "\n\n";
    text += "\nProducts that support Version 1 and 2 (.vsmp):\n";
    for (const char* model : kModelsV12)
        text += wxString(model) + "\n";
    text += "\nProducts that support Version 3 (.vsmp3):";
    for (const char* model : kModelsV3)
        text += wxString("\n") + model;
    return text;
}

void CTranscode::OnAbout()
{
    m_view.ShowDialog(S_GetAboutTitle(), S_GetAboutText());
}
