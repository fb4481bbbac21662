// Multi-threaded encoding of one sample file: the encoder writes the
// instrument's sections, every stroke is encoded by a job of its own on a
// worker thread, and the encoder then assembles the complete inner stream into
// a new BIN container file. Exactly one OnEncodeCompleted follows an
// EncodeAsync that returned 0; GetDetails then gives the encoding statistics.
//
//   CProgressEx           the encoder's progress sink, passing log lines on
//   CEncodeData           the data of one stroke job
//   CEncodeStrokeThread   the worker thread of one stroke job
//   CEncodeMultiThreaded  the driver (a job runner)
//   CEncodeBundle         the driver bound to its output file
//
// No data is lost: the bundle writes into a part file beside the result (see
// PartFile.h; the BIN writer of VektFile.h writes through it) and renames it
// over the result only once it has been closed successfully, put on the disk
// (fsync) and, where the bundle was given a check, accepted. A failed,
// rejected or abandoned encoding removes that file and leaves an earlier
// result of the same name untouched.
//
// Threads: everything but the stroke jobs (and the log lines they send) and
// the end job runs on the GUI thread. The end job (assembly, write, check,
// sync) starts once every stroke job has ended and owns the encoder and the
// output until its completion is handled; the rename into place and every
// report are the GUI thread's. The stroke jobs share the encoder and its sink
// (which locks its own statistics) and read the strokes' attributes and
// samples, which belong to the caller and must outlive the run.
#pragma once

#include "Brask/Codec/Attributes.h"
#include "Brask/Codec/BinStream.h"
#include "Brask/Codec/SmpCodec.h"
#include "Brask/Codec/SmpStream.h"
#include "Brask/Codec/Util/CodecResult.h"
#include "Brask/Codec/Util/DecodeMultiThreaded.h"
#include "Brask/Codec/Util/VektFile.h"
#include "Brask/FileSystem/PartFile.h"
#include "Brask/Thread/ThreadHandler.h"

#include <wx/string.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Brask {
namespace Codec {
namespace Util {

class INotifyEncode {
public:
    virtual void OnEncodeCompleted(EResult result) = 0;
    // Every stroke is coded; the end phase (assembly, write, check, sync)
    // comes next.
    virtual void OnStrokesEncoded() {}
    // The result has passed its check; only the sync and the rename are left
    // (told only where the run asked for it: ReportChecked).
    virtual void OnResultChecked() {}

protected:
    ~INotifyEncode() = default;
};

// Receiver of an encoding's progress, status and log lines. OnLog may be
// called on worker threads.
class IProgress {
public:
    virtual void OnProgress(unsigned percent) = 0;
    virtual void OnSetStatus(const wxString& text) = 0;
    virtual void OnLog(const wxString& text) = 0;

protected:
    ~IProgress() = default;
};

// The statistics of one encoding.
struct SDetails {
    static constexpr unsigned kMaxShares = 16;

    uint64_t consumedBytes = 0;
    uint64_t producedBytes = 0;
    double compression = 0.0; // produced / consumed x 100; 0 when nothing was consumed
    double minCodingDensity = 0.0;
    double maxCodingDensity = 0.0;
    uint32_t fltOrderCnt = 0;              // valid entries of fltOrderShare (8)
    double fltOrderShare[kMaxShares] = {}; // percent of blocks with filter order i
    uint32_t bitWidthCnt = 0;              // valid entries of bitWidthShare (15)
    double bitWidthShare[kMaxShares] = {}; // percent of blocks with bit width i + 1
};

// The encoder's sink: log lines go on to the progress target.
class CProgressEx : public CProgress {
public:
    explicit CProgressEx(IProgress& target) : m_target(target) {}

    void OnLog(const char* text) override;

private:
    IProgress& m_target;
};

// The data of one stroke job; the stroke's attributes and samples are the
// caller's.
class CEncodeData {
public:
    CEncodeData(unsigned index, CSmpEncode& encoder, const SStrokeAttributes* strokeAttr, const CSmpStream* smpStream)
        : m_index(index), m_encoder(encoder), m_strokeAttr(strokeAttr), m_smpStream(smpStream)
    {
    }

    unsigned GetThreadId() const { return m_index; }
    CSmpEncode& GetEncoder() const { return m_encoder; }
    EResult GetNativeResult() const { return m_result; }
    void SetNativeResult(EResult result) { m_result = result; }
    const SStrokeAttributes* GetStrokeAttr() const { return m_strokeAttr; }
    const CSmpStream* GetSmpStream() const { return m_smpStream; }

private:
    unsigned m_index;
    CSmpEncode& m_encoder;
    EResult m_result = EResult::eFailed;
    const SStrokeAttributes* m_strokeAttr;
    const CSmpStream* m_smpStream;
};

class CEncodeStrokeThread : public Thread::CThreadBase {
public:
    explicit CEncodeStrokeThread(CEncodeData& data) : m_data(data) {}

    CEncodeData& GetData() const { return m_data; }

protected:
    Thread::EResult DoThreadedWork() override;
    // Encodes the job's stroke; false when the encoder failed.
    bool Encode();

private:
    CEncodeData& m_data;
};

class CEncodeMultiThreaded;

// The end phase of a run as one job: assembling, writing, checking and
// syncing a result would otherwise hold up the thread that hands out the jobs
// of every run, while the workers could code the next file's strokes.
class CEncodeEndThread : public Thread::CThreadBase {
public:
    // The steps a job runs: the whole end phase, or its part before or after
    // the check's report.
    enum class EPart {
        eAll,
        eToCheck,
        eSync
    };

    CEncodeEndThread(CEncodeMultiThreaded& driver, EPart part) : m_driver(driver), m_part(part) {}

    EResult GetResult() const { return m_result; }
    EPart GetPart() const { return m_part; }

protected:
    Thread::EResult DoThreadedWork() override;

private:
    CEncodeMultiThreaded& m_driver;
    EPart m_part;
    EResult m_result = EResult::eFailed;
};

class CEncodeMultiThreaded : public Thread::CMultiThreadBase {
public:
    // Encoder options of the conversion.
    static constexpr int kTgtBitDepth = 14;
    static constexpr int kNormalizeMode = 2;
    // The options every conversion's encoder is made with: target bit depth
    // 14, no-compress mode 0, fixed-width mode 0, normalise mode 2 (by peak).
    static SEncodeAttributes S_GetEncodeAttributes();

    CEncodeMultiThreaded(const SCodec& codec, const wxString& outputPath, IProgress& progress, INotifyEncode& notify);
    ~CEncodeMultiThreaded() override;

    // 0: the stroke jobs run and exactly one OnEncodeCompleted follows. Any
    // other value is the failure (nothing is left on the disk); no
    // notification follows. The strokes must outlive the run. Once per driver.
    EResult EncodeAsync(const CAttributes& attributes, const CStrokeIOVector& strokes);

    // All zero once the run has been disposed (after a failure).
    void GetDetails(SDetails* details) const;

    static wxString GetErrorText(EResult result) { return GetEncodeResultText(result); }
    static EResult TranslateException(const CSmpEncode::EException& exception);

    // Cancels the run with 7; running strokes are asked to stop early.
    void Quit();

    // The end phase (EncodeEnd: the result assembled, written and checked;
    // EncodeSync: put on the disk) runs as one job once every stroke is
    // coded; EncodeCommit then puts the result in place on this thread. With
    // the hold on, a result ready to be put in place waits for ReleaseCommit,
    // which commits it at once (its OnEncodeCompleted comes from inside the
    // call): a batch places its results in order. A failure is reported as it
    // comes.
    void HoldCommit(bool hold) { m_holdCommit = hold; }
    void ReleaseCommit();
    // With this on (set before EncodeAsync), the end phase stops after the
    // check to call OnResultChecked on this thread, then syncs in a job of
    // its own: the caller learns early that the check is over.
    void ReportChecked(bool report) { m_reportChecked = report; }

    const SCodec& GetCodec() const { return m_codec; }
    const wxString& GetOutputPath() const { return m_outputPath; }

protected:
    virtual EResult EncodeBegin(const CAttributes& attributes) = 0;
    // The end phase up to the check, then the sync, then the rename.
    virtual EResult EncodeEnd() = 0;
    virtual EResult EncodeSync() { return EResult::eSuccess; }
    virtual EResult EncodeCommit() { return EResult::eSuccess; }
    virtual EResult EncodeExit(EResult result) = 0;
    virtual CBinStream* GetOutput() = 0;

    // The codec factory: the encoder for the target identity.
    virtual std::unique_ptr<CSmpEncode> NewEncoder(const SCodec& codec, const SEncodeAttributes& attributes,
                                                   CProgress& progress);

    // Prepares a run: the encoder, one job per stroke, the runner.
    void Init();
    // Releases the encoder, every job and the progress sink (after waiting for
    // jobs still at work). It does not end a run: the driver calls it where no
    // job can start any more.
    void Dispose();

    CSmpEncode* GetEncoder() const { return m_encoder.get(); }
    CProgress* GetProgress() const { return m_progress.get(); }
    CEncodeData* GetJob(unsigned index) const { return index < m_jobs.size() ? m_jobs[index].get() : nullptr; }

    // Whether the end phase should give up before it puts the result in
    // place: the run was quit or the process asked to stop.
    bool IsEndCancelled() const;
    // Stops an end phase still at work and waits for it (no call-back
    // follows); it puts nothing in place.
    void DisposeEnd();

    Thread::CThreadBase* MultiThread_CreateThread(unsigned index) override;
    void MultiThread_OnCompleted(Thread::CThreadBase& thread) override;
    void MultiThread_OnAllCompleted() override;
    void MultiThread_OnError(Thread::CThreadBase& thread) override;
    void MultiThread_Abort(int code) override;

private:
    SCodec m_codec;
    wxString m_outputPath;
    INotifyEncode& m_notify;
    IProgress& m_progressTarget;
    // The encoder reports to the sink: the sink is declared first, destroyed last.
    std::unique_ptr<CProgressEx> m_progress;
    std::unique_ptr<CSmpEncode> m_encoder;
    unsigned m_completedStrokes = 0;
    unsigned m_strokeCnt = 0;
    const CStrokeIOVector* m_strokes = nullptr;
    std::vector<std::unique_ptr<CEncodeData>> m_jobs;
    // The end job's outcome, on this thread.
    void OnEndDone(CEncodeEndThread::EPart part, EResult result);
    // The steps of a part of the end phase; any exception fails it.
    EResult RunEndPart(CEncodeEndThread::EPart part);
    // Runs a part of the end phase as a job (here when no worker is to be had).
    void StartEndJob(CEncodeEndThread::EPart part);
    // Reports a failure, or waits for the commit.
    void OnSynced(EResult result);

    bool m_holdCommit = false;
    bool m_reportChecked = false;
    bool m_commitWaiting = false; // the result is ready, its commit is held
    std::atomic<bool> m_endCancelled{false};

    // Reports the end job's outcome on the GUI thread.
    class CEndClient : public Thread::IThreadHandler {
    public:
        explicit CEndClient(CEncodeMultiThreaded& driver) : m_driver(driver) {}
        void Thread_OnCompleted(Thread::EResult result, Thread::CThreadBase& thread) override;
        void Thread_OnAllCancelled() override {}

    private:
        CEncodeMultiThreaded& m_driver;
    };
    friend class CEncodeEndThread;
    CEndClient m_endClient{*this};
    std::unique_ptr<Thread::CThreadHandler> m_endHandler; // runs the end job; last, so it goes first
};

// The driver bound to its output: a new BIN file of type vsmp, written under a
// temporary name beside the result and renamed over it once complete.
class CEncodeBundle : public CEncodeMultiThreaded {
public:
    // The check of a complete result, asked on the end phase's worker thread
    // once the file is closed and before it replaces anything. bytes are the
    // container exactly as it was written to the file (FindVektPayload reads
    // them); the file need not be read again. An empty text accepts the file;
    // any other text rejects it: the encoding ends with eResultRejected, the
    // file is removed and an earlier result stays as it was. An exception
    // counts as a rejection with its text (or "the check failed").
    using CCheck = std::function<wxString(const FileSystem::CPartFile& file, const std::vector<uint8_t>& bytes)>;

    // Without a check every complete file is accepted.
    CEncodeBundle(const SCodec& codec, const wxString& outputPath, IProgress& progress, INotifyEncode& notify,
                  const CCheck& check = nullptr);
    // Ends a run still going and removes an unfinished file.
    ~CEncodeBundle() override;

    // The file being written; empty when none is.
    wxString GetPartPath() const { return m_part ? m_part->GetPath() : wxString(); }
    // Why the check rejected the result; empty when it did not.
    const wxString& GetRejection() const { return m_rejection; }
    // The system's error number behind a failure to make, write, sync or
    // place the file (a full disk: ENOSPC); 0 when the system told none.
    int GetSystemError() const { return m_systemError; }

protected:
    EResult EncodeBegin(const CAttributes& attributes) override;
    EResult EncodeEnd() override;
    EResult EncodeSync() override;
    EResult EncodeCommit() override;
    EResult EncodeExit(EResult result) override;
    CBinStream* GetOutput() override { return m_output.get(); }

private:
    // The check's verdict on the complete file: empty, or why it is rejected.
    wxString Check() const;
    // Closes and removes the unfinished file, if any.
    void DiscardOutput();

    SCodec m_codec;
    CCheck m_check;
    wxString m_rejection;
    int m_systemError = 0;
    std::unique_ptr<FileSystem::CPartFile> m_part;
    // Writes into the part file: declared after it, destroyed before it.
    std::unique_ptr<CBinOutputVektFile> m_output;
    wxString m_outputPath;
};

} // namespace Util
} // namespace Codec
} // namespace Brask
