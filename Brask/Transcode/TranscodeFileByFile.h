// A file-by-file conversion run (the command line's): the inputs are converted
// one after another, each by a transcoder of its own (CTranscode, its result
// in the folder named after the target extension beside its source, made as a
// batch makes it), so that each file can be reported before and after, and
// the remaining files converted after a failure when asked to. The
// parameters' result check (a verifier, for example) sees each complete
// result before it replaces anything; a rejected result fails its file like a
// failed encoding, and an earlier result stays as it was.
//
// Both processors are kept busy across files: while one file is encoded, the
// next is read, checked and decoded; once the first file's strokes are coded
// the next one's are, while the first result is written, checked and synced;
// the next result is put in place only after the file before it has ended.
// The audio of at most two files is held at once, so memory stays bounded by
// the two largest neighbours: one file is read ahead, and a second one only
// once the current file's audio is gone (without a result check it goes once
// the file's strokes are coded, with one once its result has passed).
// Reports, results and texts are those of strictly one file after
// another: a file begins only after the one before it has ended, a failure
// found ahead is reported when its file's turn comes, and work done ahead is
// dropped, unreported, when the run stops (a result written ahead is removed).
//
// A source whose result is that of an earlier source of the run fails
// without being converted ("File error: Same result as '<the earlier
// source>'"), whatever became of the earlier one: a run never overwrites a
// result it may have written itself.
//
// To its client it reports like a batch: OnTranscodeProgress after every file
// (files done x 100 / files, truncated), OnTranscodeError when a result
// folder cannot be made, and exactly one OnTranscodeCompleted at the end: 0
// when every file was converted, otherwise the code of the first failure,
// whose text GetErrorText gives.
//
// Each step after a transcoder has reported runs from a queued event, never
// inside the transcoder's own call chain, so a finished one is deleted safely.
//
// Threads: GUI thread only.
#pragma once

#include <deque>
#include <memory>
#include <vector>

#include <wx/arrstr.h>
#include <wx/event.h>
#include <wx/string.h>

#include "Brask/Thread/ThreadHandler.h"
#include "Brask/Transcode/Transcode.h"
#include "Brask/Transcode/TranscodeMulti.h"

namespace Brask {
namespace Transcode {

// What a program learns about each file of a run.
class IFileReport {
public:
    // A file is about to be converted; target is where its result will go.
    virtual void OnFileBegin(unsigned index, unsigned count, const wxString& source, const wxString& target) = 0;
    // A file is done. text: why it failed (the status text); detail: an error
    // report that came with it (a result folder that cannot be made), if any.
    virtual void OnFileEnd(unsigned index, unsigned count, const wxString& source, const wxString& target, bool ok,
                           const wxString& text, const wxString& detail) = 0;

protected:
    ~IFileReport() = default;
};

class CTranscodeFileByFile {
public:
    using EResult = ITranscode::EResult;

    CTranscodeFileByFile(ITranscode& client, const STranscodeInfo& parameters, const wxArrayString& inputs,
                         IFileReport& report, bool keepGoing);
    // Ends the files in flight (waiting for their jobs); an unfinished result
    // is removed.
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

private:
    // One file in flight: its transcoder, and the transcoder's reports.
    class CFile final : public ITranscode {
    public:
        CFile(CTranscodeFileByFile& run, unsigned index) : m_run(run), index(index) {}
        void OnTranscodeCompleted(EResult result, const Codec::Util::SDetails& details) override;
        void OnTranscodeProgress(unsigned percent) override;
        void OnTranscodeError(EResult result, const wxString& text) override;

    private:
        CTranscodeFileByFile& m_run;

    public:
        const unsigned index;
        bool completed = false; // the one report came (or the start failed)
        EResult result = EResult::eSuccess;
        std::unique_ptr<CTranscode> transcoder; // last: it reports to this object
    };

    // A transcoder for file index; held: it stops after decoding, and its
    // result waits to be put in place.
    std::unique_ptr<CFile> NewFile(unsigned index, bool held);
    void StartFile();
    // Starts decoding the file after the current one, if there is one.
    void StartNextDecode();
    // A file's strokes are coded: the file after it starts its encode (its
    // result is put in place only on its turn).
    void OnStrokesEncoded(const CFile& file);
    // Starts the encode of a file decoded ahead, once its folder is there.
    void StartEncode(CFile& file);
    // The file before and after one in flight; null when there is none.
    CFile* FileBefore(const CFile& file) const;
    CFile* FileAfter(const CFile& file) const;
    void OnFileDecoded(const CFile& file);
    void OnFileCompleted(CFile& file);
    void OnFileError(const CFile& file, EResult result, const wxString& text);
    // The current file failed before any report could come.
    void FailCurrent(EResult result);
    void FileDone();
    void Finish();

    ITranscode& m_client;
    STranscodeInfo m_parameters;
    wxArrayString m_inputs;
    IFileReport& m_report;
    bool m_keepGoing;

    Thread::CWorkerLease m_workers; // one set of worker threads for the whole run
    std::unique_ptr<CFile> m_current;
    std::deque<std::unique_ptr<CFile>> m_ahead; // the files after the current one, in order
    bool m_busy = false;
    unsigned m_index = 0; // the file being converted
    unsigned m_doneCnt = 0;
    unsigned m_failedCnt = 0;
    EResult m_fileResult = EResult::eSuccess; // the current file's outcome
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
