// The application's conversion controller (the model side of the mediator):
// a drop of files and folders becomes the list of source files (the `vsmp`
// files among them, folders searched with their sub-folders, clutter files
// left out); a drop without sources is answered in the status line; a drop
// with sources starts a batch conversion (format 3, Sharc metric, stamped as
// converted by application 1, build 58) whose progress moves the gauge and
// whose outcome becomes the final status text. Also the About box.
//
// Beside the status text: the second status line names the file a failure
// belongs to; after each batch a report lists every file with its outcome
// (converted, failed with the full text, not reached) and its result's path.
// With "Continue after a failed file" on (SetKeepGoing; off by default) a
// batch converts every file it can and ends with "%d of %d files converted,
// %d failed". Every result is verified before it replaces anything (the
// batch's default). The gauge goes to 0 when a batch starts and when a drop
// leads to no batch.
//
// This global CTranscode is not the single-file transcoder
// Brask::Transcode::CTranscode, and its batch parameters are
// Brask::Transcode::STranscodeInfo, not the converting application's stamp
// Brask::Codec::STranscodeInfo that they carry.
//
// Threads: GUI thread only; worker threads reach it through events that the
// GUI thread dispatches.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include <wx/arrstr.h>
#include <wx/string.h>

#include "Brask/Transcode/Transcode.h"
#include "Brask/Transcode/TranscodeFileByFile.h"
#include "Brask/Transcode/TranscodeMulti.h"
#include "Mediator.h"
#include "VektoraVersion.h"

class CTranscode : public IModel, public Brask::Transcode::ITranscode, private Brask::Transcode::IFileReport {
public:
    static const char* const kAppName;                        // "Vektora"
    static constexpr int kVersion = VektoraVersion::kVersion; // 112, shown as 1.12
    static constexpr int kBuild = VektoraVersion::kBuild;     // 58
    static constexpr unsigned kTranscodeApp = 1;

    // Kind of the last file a drop held (it picks the text for a drop without sources).
    enum EFileKind : int {
        eKindSource = 0,    // vsmp
        eKindConverted = 1, // vsmp3
        eKindOther = 2,
    };

    // Clears the view's text and gauge and disables Cancel.
    explicit CTranscode(IView& view);
    ~CTranscode();
    CTranscode(const CTranscode&) = delete;
    CTranscode& operator=(const CTranscode&) = delete;

    // IModel
    void OnDropFiles(const wxArrayString& paths) override;
    void OnCancel() override {}
    void OnShutdown() override {}
    void OnAbout() override;
    void OnShowReport() override;
    void OnKeepGoing(bool on) override { SetKeepGoing(on); }

    // ITranscode: the batch's reports.
    void OnTranscodeCompleted(EResult result, const Brask::Codec::Util::SDetails& details) override;
    void OnTranscodeProgress(unsigned percent) override;
    void OnTranscodeError(EResult result, const wxString& text) override;

    // The collected files of a drop: inputs = the `vsmp` files, names = all
    // files. The last collection decides GetDroppedFilesInfoString's text.
    void GetInputFiles(const wxArrayString& dropped, wxArrayString& inputs, wxArrayString& names);
    // Starts a batch for the inputs, or answers a drop without any.
    void Transcode(const wxArrayString& inputs);
    wxString GetDroppedFilesInfoString() const;
    void OnBegin();
    void OnEnd();

    bool IsBusy() const { return m_busy; }
    const wxArrayString& GetInputList() const { return m_inputFiles; }

    // The About box's title and text.
    static wxString S_GetAboutTitle();
    static wxString S_GetAboutText();

    // The parameters of every batch: transcode info (application 1, build 58)
    // and the target codec (format 3, Sharc metric); every result verified.
    static Brask::Transcode::STranscodeInfo S_GetBatchParameters();
    // The result check of the batches started from now on, instead of the
    // verifier (none: every result is accepted).
    void SetResultCheck(Brask::Transcode::CResultCheck check) { m_check = std::move(check); }
    // Whether the batches started from now on go on after a failed file.
    void SetKeepGoing(bool on) { m_keepGoing = on; }
    bool IsKeepGoing() const { return m_keepGoing; }
    // The last batch's report (empty before the first batch). A failure that
    // belongs to no source file (a folder that could not be read) goes in
    // with AddReportFailure before the batch is reported.
    const SBatchReport& GetReport() const { return m_report; }
    void AddReportFailure(const wxString& path, const wxString& text);
    // Where a batch puts the result of a source: X.vsmp3 in the folder vsmp3
    // beside it.
    static wxString S_GetResultPath(const wxString& source);
    // The status text of a batch of that many files that all converted.
    static wxString S_GetCompletedText(size_t fileCnt);
    // The status text of a batch that went on after failures: "%d of %d
    // files converted, %d failed" ("file" for a batch of one).
    static wxString S_GetKeepGoingText(unsigned converted, unsigned fileCnt, unsigned failed);
    // A report as plain text, one line a row, for the clipboard.
    static wxString S_GetReportText(const SBatchReport& report);
    // "converted", "failed", "not reached".
    static wxString S_GetOutcomeText(SReportRow::EOutcome outcome);

private:
    // IFileReport: each file's end goes into the report.
    void OnFileBegin(unsigned index, unsigned count, const wxString& source, const wxString& target) override;
    void OnFileEnd(unsigned index, unsigned count, const wxString& source, const wxString& target, bool ok,
                   const wxString& text, const wxString& detail) override;

    wxString GetRunErrorText(EResult result) const;
    // The batch is over (or never started): the report, the second line.
    void EndReport(const wxString& summary);
    // How the second line names a source: its name, with its folder when
    // another source of the batch has the same name.
    wxString GetFileLabel(const wxString& source) const;

    IView& m_view;
    std::unique_ptr<Brask::Transcode::CTranscodeMulti> m_batch;
    Brask::Transcode::CResultCheck m_check = Brask::Transcode::GetVerifyingCheck();
    bool m_keepGoing = false;
    SBatchReport m_report;
    std::vector<SReportRow> m_collectionFailures; // of the drop being started
    bool m_busy = false;
    wxArrayString m_droppedNames;
    size_t m_droppedCnt = 0; // the files of the last collection, whoever asked for it
    wxArrayString m_inputFiles;
    int m_lastFileKind = eKindOther;
};
