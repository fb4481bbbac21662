// A conversion run for the command-line program: the inputs are converted one
// after another, each by a batch of its own (Brask::Transcode::CTranscodeMulti
// with the same parameters and output placement as the window's batch), so
// that each file can be reported before and after, its result checked by the
// caller once written and before it replaces the target (a rejected result is
// removed, like a failed encode, and an earlier result stays as it was), and
// the remaining files converted after a failure when asked to.
//
// To its client it reports like a batch: OnTranscodeProgress after every file
// (files done x 100 / files, truncated), OnTranscodeError when a batch reports
// one, and exactly one OnTranscodeCompleted at the end: 0 when every file was
// converted, otherwise the code of the first failure, whose text
// GetErrorText gives (the batch's own text, or the caller's for a rejected
// result).
//
// Each step after a batch has reported runs from a queued event, never inside
// the batch's own call chain, so a finished batch is deleted safely.
//
// Threads: GUI thread only.
#pragma once

#include <memory>

#include <wx/arrstr.h>
#include <wx/event.h>
#include <wx/string.h>

#include "Brask/Transcode/Transcode.h"
#include "Brask/Transcode/TranscodeMulti.h"

// What the command-line program learns about each file of a run.
class IFileReport {
public:
    // A file is about to be converted; target is where its result will go.
    virtual void OnFileBegin(unsigned index, unsigned count, const wxString& source, const wxString& target) = 0;
    // The result has been written completely under the temporary name
    // `written`, beside `target`. An empty text accepts it: it then replaces
    // target. Any other text rejects it: it is removed, an earlier target
    // stays as it was, and the file fails with that text. Called inside the
    // conversion's own call chain: the run must not be deleted from here.
    virtual wxString OnFileWritten(const wxString& source, const wxString& target, const wxString& written) = 0;
    // A file is done. text: why it failed (the status text); detail: a batch
    // error report that came with it, if any.
    virtual void OnFileEnd(unsigned index, unsigned count, const wxString& source, const wxString& target, bool ok,
                           const wxString& text, const wxString& detail) = 0;

protected:
    ~IFileReport() = default;
};

class CTranscodeFileByFile : public Brask::Transcode::ITranscode {
public:
    CTranscodeFileByFile(ITranscode& client, const Brask::Transcode::STranscodeInfo& parameters,
                         const wxArrayString& inputs, IFileReport& report, bool keepGoing);
    ~CTranscodeFileByFile();
    CTranscodeFileByFile(const CTranscodeFileByFile&) = delete;
    CTranscodeFileByFile& operator=(const CTranscodeFileByFile&) = delete;

    // 0: the run starts (from a queued event) and exactly one completion
    // follows; 4 ("Busy") while a run is under way.
    EResult TranscodeAsync();
    // The text of the first failure (for 0: "Success").
    wxString GetErrorText(EResult result) const;
    unsigned GetFailedCnt() const { return m_failedCnt; }
    unsigned GetDoneCnt() const { return m_doneCnt; }

    // ITranscode: the reports of the current file's batch.
    void OnTranscodeCompleted(EResult result, const Brask::Codec::Util::SDetails& details) override;
    void OnTranscodeProgress(unsigned percent) override;
    void OnTranscodeError(EResult result, const wxString& text) override;

private:
    // The check of the current file's written result; true accepts it.
    bool CheckWritten(const wxString& target, const wxString& written);
    void StartFile();
    void FileDone();
    void Finish();

    ITranscode& m_client;
    Brask::Transcode::STranscodeInfo m_parameters;
    wxArrayString m_inputs;
    IFileReport& m_report;
    bool m_keepGoing;

    std::unique_ptr<Brask::Transcode::CTranscodeMulti> m_batch;
    bool m_busy = false;
    unsigned m_index = 0; // the file being converted
    unsigned m_doneCnt = 0;
    unsigned m_failedCnt = 0;
    EResult m_batchResult; // the current file's outcome
    wxString m_target;
    wxString m_detail;    // a batch error report for the current file
    wxString m_rejection; // why the current file's result was rejected
    EResult m_firstResult;
    wxString m_firstText;
    wxEvtHandler m_events; // runs the steps from queued events
};
