/*
 * Encodes one sample file by running one worker job per stroke, then a short end phase that writes
 * the result and puts it in place. EncodeAsync first has Init build the encoder and one
 * CEncodeData per stroke, then opens the output through EncodeBegin and starts the runner, which
 * makes a CEncodeStrokeThread for each job. A failing stroke cancels the run with its own result,
 * and MultiThread_Abort then disposes the run and reports through EncodeExit. Once all strokes are
 * done, the end phase (EncodeEnd, then EncodeSync, optionally split at the check) runs as
 * CEncodeEndThread jobs, and OnEndDone and OnSynced lead to EncodeCommit, which a hold can delay
 * until ReleaseCommit. CEncodeBundle fills these steps with a part file, a BIN writer and an
 * optional check, and removes the part file on any failure.
 */
#include "Brask/Codec/Util/EncodeMultiThreaded.h"

#include "Brask/Codec/CodecFactory.h"
#include "Brask/Thread/StopRequest.h"
#include "Pexa/SampCategory.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <exception>

namespace Brask {
namespace Codec {
namespace Util {

// ---------------------------------------------------------------------------
// CProgressEx

void CProgressEx::OnLog(const char* text)
{
    // A null text is passed on as an empty line, and the bytes are read as UTF-8.
    m_target.OnLog(wxString::FromUTF8(text ? text : ""));
}

// ---------------------------------------------------------------------------
// CEncodeStrokeThread

Thread::EResult CEncodeStrokeThread::DoThreadedWork()
{
    // Only success or failure reaches the runner; the detailed EResult stays in the job data,
    // where MultiThread_OnError reads it.
    return Encode() ? Thread::EResult::eDone : Thread::EResult::eFailed;
}

bool CEncodeStrokeThread::Encode()
{
    // A null entry in the stroke vector gives a job with both pointers null, so the job fails here
    // without calling the encoder.
    if (!m_data.GetStrokeAttr() || !m_data.GetSmpStream()) {
        m_data.SetNativeResult(EResult::eFailed);
        return false;
    }
    try {
        // Every stroke job shares this one encoder. Catching all exceptions keeps any of them from
        // leaving the worker thread.
        m_data.GetEncoder().EncodeStroke(*m_data.GetStrokeAttr(), *m_data.GetSmpStream());
    } catch (const CSmpEncode::EException& exception) {
        m_data.SetNativeResult(CEncodeMultiThreaded::TranslateException(exception));
        return false;
    } catch (...) {
        m_data.SetNativeResult(EResult::eFailed);
        return false;
    }
    m_data.SetNativeResult(EResult::eSuccess);
    return true;
}

// ---------------------------------------------------------------------------
// CEncodeMultiThreaded

CEncodeMultiThreaded::CEncodeMultiThreaded(const SCodec& codec, const wxString& outputPath, IProgress& progress,
                                           INotifyEncode& notify)
    : m_codec(codec),
      m_outputPath(outputPath),
      m_notify(notify),
      m_progressTarget(progress),
      m_progress(std::make_unique<CProgressEx>(progress))
{
}

CEncodeMultiThreaded::~CEncodeMultiThreaded()
{
    // Ends the run and waits for its jobs before the job data goes.
    DisposeEnd();
    CMultiThreadBase::Dispose();
    Dispose();
}

// Two encoder exceptions share one result: both kInvalidLoop and kSecondStartTooClose give
// eInvalidLoop.
EResult CEncodeMultiThreaded::TranslateException(const CSmpEncode::EException& exception)
{
    switch (exception) {
    case CSmpEncode::kExpandFailed: return EResult::eExpandFailed;
    case CSmpEncode::kBandwidthTooLow: return EResult::eBandwidthTooLow;
    case CSmpEncode::kCancelled: return EResult::eCancelled;
    case CSmpEncode::kInvalidLoop:
    case CSmpEncode::kSecondStartTooClose: return EResult::eInvalidLoop;
    case CSmpEncode::kTooManyZones: return EResult::eTooManyZones;
    case CSmpEncode::kFillTooLarge: return EResult::eFillTooLarge;
    default: return EResult::eFailed; // kNoIntermediate, kInvalidInput and anything else
    }
}

SEncodeAttributes CEncodeMultiThreaded::S_GetEncodeAttributes()
{
    SEncodeAttributes options;
    options.targetBitDepth = kTgtBitDepth;
    options.noCompressMode = 0;
    options.fixedWidthMode = 0;
    options.normalizeMode = kNormalizeMode;
    return options;
}

// A null encoder from this hook makes EncodeAsync fail the run with eFailed.
std::unique_ptr<CSmpEncode> CEncodeMultiThreaded::NewEncoder(const SCodec& codec, const SEncodeAttributes& attributes,
                                                             CProgress& progress)
{
    return CreateEncoder(codec, attributes, progress);
}

void CEncodeMultiThreaded::Init()
{
    m_completedStrokes = 0;
    // With no stroke vector the count is 0, so no jobs are made.
    m_strokeCnt = m_strokes ? static_cast<unsigned>(m_strokes->size()) : 0;
    // Dispose releases the sink, so it is made again here if a disposed driver runs Init.
    if (!m_progress)
        m_progress = std::make_unique<CProgressEx>(m_progressTarget);

    m_encoder = NewEncoder(m_codec, S_GetEncodeAttributes(), *m_progress);

    m_jobs.clear();
    // Jobs are made only when an encoder exists, because each job holds a reference to it.
    if (m_encoder) {
        m_jobs.reserve(m_strokeCnt);
        for (unsigned i = 0; i < m_strokeCnt; ++i) {
            const CStrokeIO* stroke = (*m_strokes)[i].get();
            m_jobs.push_back(std::make_unique<CEncodeData>(i, *m_encoder, stroke ? stroke->GetStrokeAttr() : nullptr,
                                                           stroke ? stroke->GetSmpStream() : nullptr));
        }
    }
    // The runner is sized by the stroke count even without an encoder; EncodeAsync then disposes
    // it before Start.
    CMultiThreadBase::Init(m_strokeCnt);
}

EResult CEncodeMultiThreaded::EncodeAsync(const CAttributes& attributes, const CStrokeIOVector& strokes)
{
    // Dispose clears m_encoder but never m_strokes, so any call after a first run is refused.
    if (m_encoder || m_strokes)
        return EResult::eFailed; // one run per driver
    m_strokes = &strokes;
    Init();
    if (!m_encoder) {
        Dispose();
        return EncodeExit(EResult::eFailed);
    }

    const EResult begin = EncodeBegin(attributes);
    if (begin != EResult::eSuccess) {
        Dispose();
        return EncodeExit(begin); // also removes a file already made
    }

    if (!Start()) {
        // Not one worker could be started: nothing runs and no call-back
        // follows, so the failure is reported here and only here.
        Dispose();
        return EncodeExit(EResult::eThreadStartFailed);
    }
    return EResult::eSuccess;
}

void CEncodeMultiThreaded::Dispose()
{
    // A job past the abort deadline may still use the encoder and its sink.
    DisposeEnd();
    // Stroke jobs hold references to the encoder and to their job data, so they must end before
    // those are released.
    WaitForRunningJobs();
    m_encoder.reset();
    m_jobs.clear();
    // Without the sink, GetDetails gives all zeros.
    m_progress.reset();
    m_strokeCnt = 0;
}

void CEncodeMultiThreaded::Quit()
{
    // The flag is set before cancelling, so a commit still to come finds the run cancelled and
    // places nothing.
    m_endCancelled = true;
    if (m_progress)
        m_progress->Quit();
    Cancel(static_cast<int>(EResult::eCancelled));
}

void CEncodeMultiThreaded::GetDetails(SDetails* details) const
{
    if (!details)
        return;
    *details = SDetails();
    if (!m_progress)
        return;

    details->consumedBytes = m_progress->GetConsumedBytes();
    details->producedBytes = m_progress->GetProducedBytes();
    details->compression = m_progress->GetCompression();
    m_progress->GetCodingDensity(details->minCodingDensity, details->maxCodingDensity);

    // Shares of all counted blocks; with none counted every share stays 0.
    auto shares = [](unsigned count, const unsigned* counters, uint32_t& outCount, double* out) {
        outCount = count;
        uint64_t total = 0;
        for (unsigned i = 0; i < count; ++i)
            total += counters[i];
        const unsigned n = std::min(count, SDetails::kMaxShares);
        for (unsigned i = 0; i < n; ++i)
            out[i] = total == 0 ? 0.0 : static_cast<double>(counters[i]) * 100.0 / static_cast<double>(total);
    };

    unsigned fltOrder[CProgress::kFltOrderBins] = {};
    unsigned count = 0;
    m_progress->GetHistFltOrder(count, fltOrder);
    // The count is clamped to the local array size before the lambda reads that many counters.
    shares(std::min(count, CProgress::kFltOrderBins), fltOrder, details->fltOrderCnt, details->fltOrderShare);

    unsigned bitWidth[CProgress::kBitWidthBins] = {};
    count = 0;
    m_progress->GetHistBitWidth(count, bitWidth);
    shares(std::min(count, CProgress::kBitWidthBins), bitWidth, details->bitWidthCnt, details->bitWidthShare);
}

Thread::CThreadBase* CEncodeMultiThreaded::MultiThread_CreateThread(unsigned index)
{
    CEncodeData* job = GetJob(index);
    // GetJob returns null for an index beyond the jobs, and then no thread is made.
    return job ? new CEncodeStrokeThread(*job) : nullptr;
}

void CEncodeMultiThreaded::MultiThread_OnCompleted(Thread::CThreadBase& /*thread*/)
{
    ++m_completedStrokes;
    // Example: 3 of 8 strokes give 37.5, which is reported as 37. With no strokes the report is
    // 100.
    const double percent = m_strokeCnt == 0 ? 100.0 : m_completedStrokes * 100.0 / m_strokeCnt;
    m_progressTarget.OnProgress(static_cast<unsigned>(percent));
}

void CEncodeMultiThreaded::MultiThread_OnError(Thread::CThreadBase& thread)
{
    // The failed stroke's EResult becomes the cancel code as an int, the same way Quit passes
    // eCancelled.
    Cancel(static_cast<int>(static_cast<CEncodeStrokeThread&>(thread).GetData().GetNativeResult()));
}

void CEncodeMultiThreaded::MultiThread_OnAllCompleted()
{
    m_notify.OnStrokesEncoded();
    // With ReportChecked set, only eToCheck runs now; OnEndDone starts eSync after reporting the
    // check.
    StartEndJob(m_reportChecked ? CEncodeEndThread::EPart::eToCheck : CEncodeEndThread::EPart::eAll);
}

void CEncodeMultiThreaded::StartEndJob(CEncodeEndThread::EPart part)
{
    // One handler for both parts: the second starts from the first one's
    // completion, inside the handler's own call.
    if (!m_endHandler)
        m_endHandler = std::make_unique<Thread::CThreadHandler>(Thread::eThreadCntPerCPU, m_endClient);
    // The handler is made once and reused, so both parts of a split end phase go through one
    // client.
    if (m_endHandler->Start(new CEncodeEndThread(*this, part)) == Thread::EResult::eDone)
        return;
    // No worker to be had: the part runs here.
    OnEndDone(part, RunEndPart(part));
}

EResult CEncodeMultiThreaded::RunEndPart(CEncodeEndThread::EPart part)
{
    try {
        // eSync skips EncodeEnd and eToCheck stops after it, while eAll runs both. EncodeSync is
        // skipped once EncodeEnd has failed.
        EResult result = part == CEncodeEndThread::EPart::eSync ? EResult::eSuccess : EncodeEnd();
        if (result == EResult::eSuccess && part != CEncodeEndThread::EPart::eToCheck)
            result = EncodeSync();
        return result;
    } catch (...) {
        return EResult::eFailed;
    }
}

void CEncodeMultiThreaded::OnEndDone(CEncodeEndThread::EPart part, EResult result)
{
    // eAll and eSync both finish in OnSynced; only eToCheck can lead to a second job.
    if (part != CEncodeEndThread::EPart::eToCheck) {
        OnSynced(result);
        return;
    }
    if (result != EResult::eSuccess) {
        m_notify.OnEncodeCompleted(result);
        return;
    }
    m_notify.OnResultChecked();
    // The sync job is started from inside this completion call.
    StartEndJob(CEncodeEndThread::EPart::eSync);
}

void CEncodeMultiThreaded::OnSynced(EResult result)
{
    if (result != EResult::eSuccess) {
        m_notify.OnEncodeCompleted(result);
        return;
    }
    // When hold is on, the result waits here. ReleaseCommit with nothing waiting only drops the
    // hold, so the next OnSynced commits at once.
    m_commitWaiting = true;
    if (!m_holdCommit)
        ReleaseCommit();
}

void CEncodeMultiThreaded::ReleaseCommit()
{
    m_holdCommit = false;
    if (!m_commitWaiting)
        return;
    m_commitWaiting = false;
    const EResult result = EncodeCommit();
    m_notify.OnEncodeCompleted(result);
}

bool CEncodeMultiThreaded::IsEndCancelled() const
{
    // A process-wide stop request counts as a cancel as well.
    return m_endCancelled || Thread::IsStopRequested();
}

void CEncodeMultiThreaded::DisposeEnd()
{
    // The flag is set before the handler is destroyed, so a commit reached afterwards sees the run
    // as ended.
    m_endCancelled = true;
    m_endHandler.reset();
}

void CEncodeMultiThreaded::CEndClient::Thread_OnCompleted(Thread::EResult /*result*/, Thread::CThreadBase& thread)
{
    const auto& job = static_cast<const CEncodeEndThread&>(thread);
    // The end handler only ever runs CEncodeEndThread jobs, so this cast holds.
    m_driver.OnEndDone(job.GetPart(), job.GetResult());
}

// ---------------------------------------------------------------------------
// CEncodeEndThread

Thread::EResult CEncodeEndThread::DoThreadedWork()
{
    // The thread always reports eDone, so a failure is known only from GetResult.
    m_result = m_driver.RunEndPart(m_part);
    return Thread::EResult::eDone;
}

void CEncodeMultiThreaded::MultiThread_Abort(int code)
{
    // Stroke jobs must be gone before EncodeExit removes the output they feed.
    Dispose(); // waits for jobs still at work first
    const EResult result = EncodeExit(static_cast<EResult>(code));
    m_notify.OnEncodeCompleted(result);
}

// ---------------------------------------------------------------------------
// CEncodeBundle

CEncodeBundle::CEncodeBundle(const SCodec& codec, const wxString& outputPath, IProgress& progress,
                             INotifyEncode& notify, const CCheck& check)
    : CEncodeMultiThreaded(codec, outputPath, progress, notify),
      m_codec(codec),
      m_check(check),
      m_outputPath(outputPath)
{
}

// This runs before the base destructor, so the end job and the runner stop while m_part and
// m_output still exist.
CEncodeBundle::~CEncodeBundle()
{
    // An end phase at work writes the output: it ends first.
    DisposeEnd();
    CMultiThreadBase::Dispose();
    DiscardOutput();
}

EResult CEncodeBundle::EncodeBegin(const CAttributes& attributes)
{
    // Without a category record the container carries "none".
    uint32_t category = FileStream::CMetaData::kNone;
    if (const SCategoryAttributes* record = attributes.GetCategory()) {
        category = Pexa::VektSmp::EncodeCategory(static_cast<Pexa::VektSmp::EMainCat>(record->mainCategory),
                                                 record->subCategory);
    }
    // The container header version comes from the codec and the attributes' revision.
    const int version = GetBinHdrVersion(m_codec, static_cast<int>(attributes.GetCommon().GetRevision()));

    // Any part file this driver made earlier is removed before a new one is opened.
    DiscardOutput();
    m_systemError = 0;
    m_part = std::make_unique<FileSystem::CPartFile>(m_outputPath);
    if (!m_part->IsOpen()) {
        // The system error is read before the part file is released.
        m_systemError = m_part->GetSystemError();
        m_part.reset();
        return EResult::eCannotOpen;
    }
    // errno is cleared so that a value read after a failed writer comes from making that writer.
    errno = 0;
    m_output = std::make_unique<CBinOutputVektFile>(*m_part, FileSystem::CFileType::s_kVSMP,
                                                    static_cast<unsigned>(version), category);
    if (!m_output->IsOpened()) {
        m_systemError = errno;
        DiscardOutput();
        return EResult::eCannotOpen;
    }

    try {
        // A failure here leaves the part file in place; EncodeAsync then removes it through
        // EncodeExit.
        GetEncoder()->EncodeBegin(attributes);
    } catch (const CSmpEncode::EException& exception) {
        return TranslateException(exception);
    } catch (...) {
        return EResult::eFailed;
    }
    return EResult::eSuccess;
}

EResult CEncodeBundle::EncodeEnd()
{
    if (!m_output)
        return EResult::eFailed;
    // Space is reserved from the encoder's size hint before the end phase writes.
    m_output->Reserve(GetEncoder()->GetEndSizeHint());
    try {
        GetEncoder()->EncodeEnd(m_output.get());
    } catch (const CSmpEncode::EException& exception) {
        DiscardOutput();
        // The one refusal of the end phase with a text of its own.
        return exception == CSmpEncode::kFillTooLarge ? EResult::eFillTooLarge : EResult::eFailed;
    } catch (...) {
        DiscardOutput();
        return EResult::eFailed;
    }
    const bool closed = m_output->Close();
    // The close error is read now, because DiscardOutput below releases the writer.
    if (!closed)
        m_systemError = m_output->GetSystemError();
    // Only a complete, accepted file replaces the result; a failed close,
    // check, sync or rename leaves an earlier result as it was.
    if (!closed) {
        DiscardOutput();
        return EResult::eFailed;
    }
    // The check reads the bytes as written, so the writer goes only after it.
    m_rejection = Check();
    // m_part is kept, because the sync and the commit still need it.
    m_output.reset();
    if (!m_rejection.empty()) {
        DiscardOutput();
        return EResult::eResultRejected;
    }
    return EResult::eSuccess;
}

EResult CEncodeBundle::EncodeSync()
{
    if (!m_part)
        return EResult::eFailed;
    // A failed sync removes the file, so nothing unsynced is ever renamed into place.
    if (!m_part->Sync()) {
        m_systemError = m_part->GetSystemError();
        DiscardOutput();
        return EResult::eFailed;
    }
    return EResult::eSuccess;
}

EResult CEncodeBundle::EncodeCommit()
{
    // A run quit or a process stopping meanwhile puts nothing in place.
    if (!m_part || IsEndCancelled()) {
        DiscardOutput();
        // eCancelled means a written file was dropped; eFailed means no file existed.
        return m_part ? EResult::eCancelled : EResult::eFailed;
    }
    const bool placed = m_part->Commit();
    if (!placed)
        m_systemError = m_part->GetSystemError();
    // The part is released whether or not the rename worked.
    m_part.reset();
    return placed ? EResult::eSuccess : EResult::eFailed;
}

wxString CEncodeBundle::Check() const
{
    // An empty std::function accepts every file.
    if (!m_check)
        return wxString();
    try {
        // Check is called only from EncodeEnd after a successful close, so m_part and m_output are
        // both present here.
        return m_check(*m_part, m_output->GetBytes());
    } catch (const std::exception& e) {
        const wxString what = wxString::FromUTF8(e.what());
        // An exception with an empty message still rejects the file, with a fixed text.
        return what.empty() ? wxString("the check failed") : what;
    } catch (...) {
        return "the check failed";
    }
}

EResult CEncodeBundle::EncodeExit(EResult result)
{
    // Every failure path ends here, so a failed run leaves no part file behind.
    DiscardOutput();
    return result;
}

void CEncodeBundle::DiscardOutput()
{
    m_output.reset();
    m_part.reset(); // removes the file
}

} // namespace Util
} // namespace Codec
} // namespace Brask
