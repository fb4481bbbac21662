// The application's conversion controller (the model side of the mediator):
// a drop of files and folders becomes the list of source files (the `vsmp`
// files among them, folders searched with their sub-folders, clutter files
// left out); a drop without sources is answered in the status line; a drop
// with sources starts a batch conversion (format 3, Sharc metric, stamped as
// converted by application 1, build 58) whose progress moves the gauge and
// whose outcome becomes the final status text. Also the About box.
//
// Not to be confused with the single-file transcoder
// Brask::Transcode::CTranscode.
//
// For the command-line program the controller can also run file by file
// (SetFileByFile): each source is converted by a batch of its own, reported
// before and after, checked by the caller once written, and --keep-going runs
// the remaining files after a failure. The texts are the window's. Without it
// the controller behaves exactly as the window needs.
//
// Threads: GUI thread only; worker threads reach it through events that the
// GUI thread dispatches.
#pragma once

#include <memory>

#include <wx/arrstr.h>
#include <wx/string.h>

#include "Brask/Transcode/Transcode.h"
#include "Brask/Transcode/TranscodeMulti.h"
#include "Mediator.h"
#include "VektoraVersion.h"
#include "TranscodeFileByFile.h"

class CTranscode : public IModel, public Brask::Transcode::ITranscode {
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

    // ITranscode: the batch's reports.
    void OnTranscodeCompleted(EResult result, const Brask::Codec::Util::SDetails& details) override;
    void OnTranscodeProgress(unsigned percent) override;
    void OnTranscodeError(EResult result, const wxString& text) override;

    // The collected files of a drop: inputs = the `vsmp` files, names = all files.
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
    // and the target codec (format 3, Sharc metric).
    static Brask::Transcode::STranscodeInfo S_GetBatchParameters();
    // Where a batch puts the result of a source: X.vsmp3 in the folder vsmp3
    // beside it.
    static wxString S_GetResultPath(const wxString& source);

    // Command line: converts each input as a batch of its own and reports
    // each file to `report`; with keepGoing a failure does not stop the run.
    // Null restores the window's one batch for all inputs.
    void SetFileByFile(IFileReport* report, bool keepGoing);

private:
    wxString GetRunErrorText(EResult result) const;

    IView& m_view;
    std::unique_ptr<Brask::Transcode::CTranscodeMulti> m_batch;
    bool m_busy = false;
    wxArrayString m_droppedNames;
    wxArrayString m_inputFiles;
    int m_lastFileKind = eKindOther;

    IFileReport* m_report = nullptr;
    bool m_keepGoing = false;
    std::unique_ptr<CTranscodeFileByFile> m_fileByFile;
};
