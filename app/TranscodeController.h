// The application's conversion controller (the model side of the mediator):
// a drop of files and folders becomes the list of source files (the `vsmp`
// files among them, folders searched with their sub-folders, clutter files
// left out); a drop without sources is answered in the status line; a drop
// with sources starts a batch conversion (format 3, Sharc metric, stamped as
// converted by application 1, build 58) whose progress moves the gauge and
// whose outcome becomes the final status text. Also the About box.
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

#include <wx/arrstr.h>
#include <wx/string.h>

#include "Brask/Transcode/Transcode.h"
#include "Brask/Transcode/TranscodeMulti.h"
#include "Mediator.h"
#include "VektoraVersion.h"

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
    // and the target codec (format 3, Sharc metric); no result check.
    static Brask::Transcode::STranscodeInfo S_GetBatchParameters();
    // Where a batch puts the result of a source: X.vsmp3 in the folder vsmp3
    // beside it.
    static wxString S_GetResultPath(const wxString& source);
    // The status text of a batch of that many files that all converted.
    static wxString S_GetCompletedText(size_t fileCnt);

private:
    wxString GetRunErrorText(EResult result) const;

    IView& m_view;
    std::unique_ptr<Brask::Transcode::CTranscodeMulti> m_batch;
    bool m_busy = false;
    wxArrayString m_droppedNames;
    size_t m_droppedCnt = 0; // the files of the last collection, whoever asked for it
    wxArrayString m_inputFiles;
    int m_lastFileKind = eKindOther;
};
