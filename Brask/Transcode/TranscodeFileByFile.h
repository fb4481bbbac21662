// A file-by-file conversion run (the command line's): the inputs are converted
// one after another, each by a batch of its own (CTranscodeMulti with the
// run's parameters, results in the folder named after the target extension
// beside each source), so that each file can be reported before and after,
// and the remaining files converted after a failure when asked to. The
// parameters' result check (a verifier, for example) sees each complete
// result before it replaces anything; a rejected result fails its file like a
// failed encoding, and an earlier result stays as it was.
//
// To its client it reports like a batch: OnTranscodeProgress after every file
// (files done x 100 / files, truncated), OnTranscodeError when a batch reports
// one, and exactly one OnTranscodeCompleted at the end: 0 when every file was
// converted, otherwise the code of the first failure, whose text
// GetErrorText gives (the batch's own text).
//
// A source whose result is that of an earlier source of the run fails
// without being converted ("File error: Same result as '<the earlier
// source>'"), whatever became of the earlier one: a run never overwrites a
// result it may have written itself.
//
// Each step after a batch has reported runs from a queued event, never inside
// the batch's own call chain, so a finished batch is deleted safely.
//
// Threads: GUI thread only.
#pragma once

#include <memory>
#include <vector>

#include <wx/arrstr.h>
#include <wx/event.h>
#include <wx/string.h>

#include "Brask/Transcode/Transcode.h"
#include "Brask/Transcode/TranscodeMulti.h"

namespace Brask {
namespace Transcode {

// What a program learns about each file of a run.
class IFileReport {
public:
    // A file is about to be converted; target is where its result will go.
    virtual void OnFileBegin(unsigned index, unsigned count, const wxString& source, const wxString& target) = 0;
    // A file is done. text: why it failed (the status text); detail: a batch
    // error report that came with it, if any.
    virtual void OnFileEnd(unsigned index, unsigned count, const wxString& source, const wxString& target, bool ok,
                           const wxString& text, const wxString& detail) = 0;

protected:
    ~IFileReport() = default;
};

class CTranscodeFileByFile : public ITranscode {
public:
    CTranscodeFileByFile(ITranscode& client, const STranscodeInfo& parameters, const wxArrayString& inputs,
                         IFileReport& report, bool keepGoing);
    ~CTranscodeFileByFile();
    CTranscodeFileByFile(const CTranscodeFileByFile&) = delete;
    CTranscodeFileByFile& operator=(const CTranscodeFileByFile&) = delete;

    // 0: the run starts (from a queued event) and exactly one completion
    // follows; 4 ("Busy") while a run is under way.
    EResult TranscodeAsync();
    // The text of the first failure (for 0: "Success").
    wxString GetErrorText(EResult result) const;
    bool IsBusy() const { return m_busy; }
    unsigned GetFailedCnt() const { return m_failedCnt; }
    unsigned GetDoneCnt() const { return m_doneCnt; }

    // ITranscode: the reports of the current file's batch.
    void OnTranscodeCompleted(EResult result, const Codec::Util::SDetails& details) override;
    void OnTranscodeProgress(unsigned percent) override;
    void OnTranscodeError(EResult result, const wxString& text) override;

protected:
    // The batch of one file.
    virtual std::unique_ptr<CTranscodeMulti> NewBatch(const wxArrayString& inputs);

private:
    void StartFile();
    void FileDone();
    void Finish();

    ITranscode& m_client;
    STranscodeInfo m_parameters;
    wxArrayString m_inputs;
    IFileReport& m_report;
    bool m_keepGoing;

    std::unique_ptr<CTranscodeMulti> m_batch;
    bool m_busy = false;
    unsigned m_index = 0; // the file being converted
    unsigned m_doneCnt = 0;
    unsigned m_failedCnt = 0;
    EResult m_batchResult = EResult::eSuccess; // the current file's outcome
    wxString m_target;
    std::vector<int> m_sameResults; // per input: the earlier input of the same result, or -1
    wxString m_sameResultText;      // the current file's, when it has one
    wxString m_detail;              // a batch error report for the current file
    EResult m_firstResult = EResult::eSuccess;
    wxString m_firstText;
    wxEvtHandler m_events; // runs the steps from queued events
};

} // namespace Transcode
} // namespace Brask
