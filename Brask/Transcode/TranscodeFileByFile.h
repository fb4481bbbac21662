// The conversion engine of both programs: the inputs are converted one after
// another, each by a transcoder of its own (CTranscode), so that each file can
// be reported before and after, and the remaining files converted after a
// failure when asked to (keep going). The window's batch (CTranscodeMulti) is
// an adapter over it; `vektora-cli convert` runs it directly. Where each result
// goes, the folders and the clashes are the run's result plan (ResultPlan.h):
// every result folder is made before the first file starts, and those the
// run made that are empty when it ends are removed again. The parameters'
// result check (the verifier, unless switched off) sees each complete result
// before it replaces anything; a rejected result fails its file like a failed
// encoding, and an earlier result stays as it was.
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
// The run is each transcoder's observer (IFilePhases): it answers from its
// own state whether a file decoded ahead may be encoded and whether its
// result must wait for its turn.
//
// To its client it reports like a batch: OnTranscodeProgress after every file
// but a failure that ends the run (files ended x 100 / files, truncated),
// OnTranscodeError when a result folder cannot be made, and exactly one
// OnTranscodeCompleted at the end: 0 when every file was converted, otherwise
// the code of the first failure, whose text GetErrorText gives; its details
// are the last file's.
// TranscodeAsync makes the folders and starts the first file at once: when
// the run cannot start (a folder that cannot be made, or a first file that
// fails to start, and the run does not keep going) it returns the failure and
// no completion follows.
//
// Each step after a transcoder has reported runs from a queued event, never
// inside the transcoder's own call chain, so a finished one is deleted safely.
//
// Threads: GUI thread only.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include <wx/arrstr.h>
#include <wx/event.h>
#include <wx/string.h>

#include "Brask/Thread/ThreadHandler.h"
#include "Brask/Transcode/ResultPlan.h"
#include "Brask/Transcode/Transcode.h"

namespace Brask {
namespace Transcode {

// The parameters shared by all files of a run (not to be confused with the
// converting application's stamp, Codec::STranscodeInfo, which they carry).
struct STranscodeInfo {
    Codec::STranscodeInfo transcodeInfo;
    Codec::SCodec targetCodec;
    // Asked about every complete result before it replaces anything: the
    // verifier unless a program asks for another check; none accepts every
    // result.
    CResultCheck check = GetVerifyingCheck();
    // After a failed file, go on with the next one instead of ending the run.
    bool keepGoing = false;
};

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

class CTranscodeFileByFile : private IFilePhases {
public:
    using EResult = ITranscode::EResult;
    // Makes the transcoder of one file, reporting to client.
    using CTranscoderFactory =
        std::function<std::unique_ptr<CTranscode>(const STranscodeAttributesFile& parameters, ITranscode& client)>;

    // folder empty: each result beside its source (ResultPlan.h); otherwise
    // every result in that folder. report may be null.
    CTranscodeFileByFile(ITranscode& client, const STranscodeInfo& parameters, const wxArrayString& inputs,
                         IFileReport* report, const wxString& folder = wxString());
    // Ends the files in flight (waiting for their jobs); an unfinished result
    // is removed, and so are the run's folders that are left empty.
    ~CTranscodeFileByFile();
    CTranscodeFileByFile(const CTranscodeFileByFile&) = delete;
    CTranscodeFileByFile& operator=(const CTranscodeFileByFile&) = delete;

    // Instead of plain CTranscode objects (set before TranscodeAsync).
    void SetTranscoderFactory(CTranscoderFactory factory) { m_factory = std::move(factory); }

    // 0: the run is under way and exactly one completion follows. Otherwise
    // nothing runs and no completion follows: 1 (no inputs, or a result
    // folder cannot be made, reported through OnTranscodeError first), 2, 3
    // or 5 (the first file failed at once), 4 ("Busy") while a run is under way.
    EResult TranscodeAsync();
    // The text of the first failure (for 0: "Success").
    wxString GetErrorText(EResult result) const;
    bool IsBusy() const { return m_busy; }
    const CResultPlan& GetPlan() const { return m_plan; }
    unsigned GetConvertedCnt() const { return m_convertedCnt; }
    unsigned GetFailedCnt() const { return m_failedCnt; }
    // Files ended, converted or failed.
    unsigned GetDoneCnt() const { return m_convertedCnt + m_failedCnt; }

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

    // IFilePhases: the current file goes on at once; a file ahead is encoded
    // once the file before it has coded its strokes, and its result waits
    // for its turn.
    bool OnFileDecoded(CTranscode& transcoder) override;
    bool OnFileEncodeStarts(CTranscode& transcoder) override;
    void OnFileStrokesEncoded(CTranscode& transcoder) override;
    void OnFileSourceReleased(CTranscode& transcoder) override;

    std::unique_ptr<CFile> NewFile(unsigned index);
    // The file in flight of a transcoder; null when there is none.
    CFile* Find(const CTranscode& transcoder) const;
    // Starts file m_index (or finishes the run after the last). true: the
    // file ended at once, m_fileResult says how; its end is still to come.
    bool StartFile();
    // Starts decoding the file after the current one, if there is one.
    void StartNextDecode();
    // The file before and after one in flight; null when there is none.
    CFile* FileBefore(const CFile& file) const;
    CFile* FileAfter(const CFile& file) const;
    void OnFileCompleted(CFile& file);
    void OnFileError(const CFile& file, EResult result, const wxString& text);
    // Reports the current file's end; false when the run ends with it.
    bool EndFile();
    void FileDone();
    void Finish();

    ITranscode& m_client;
    STranscodeInfo m_parameters;
    CResultPlan m_plan;
    IFileReport* m_report;
    CTranscoderFactory m_factory;

    Thread::CWorkerLease m_workers; // one set of worker threads for the whole run
    std::unique_ptr<CFile> m_current;
    std::deque<std::unique_ptr<CFile>> m_ahead; // the files after the current one, in order
    bool m_busy = false;
    unsigned m_index = 0; // the file being converted
    unsigned m_convertedCnt = 0;
    unsigned m_failedCnt = 0;
    EResult m_fileResult = EResult::eSuccess; // the current file's outcome
    wxString m_detail;                        // a batch error report for the current file
    EResult m_firstResult = EResult::eSuccess;
    wxString m_firstText;
    Codec::Util::SDetails m_lastDetails{}; // of the last file that ended
    wxEvtHandler m_events;                 // runs the steps from queued events
};

} // namespace Transcode
} // namespace Brask
