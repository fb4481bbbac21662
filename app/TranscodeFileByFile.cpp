/*
 * Converts the inputs one at a time. TranscodeAsync queues StartFile, which reports the file's
 * begin and gives the single source to a fresh CCheckedBatch. That batch makes CCheckedTranscode
 * objects, whose encode bundles pass each written result through CheckWritten to the caller's
 * OnFileWritten before it may replace the target. The batch's completion, or a start it refused,
 * queues FileDone, which works out the file's outcome, reports it and the progress, then calls
 * StartFile for the next index or Finish. m_busy stays true from TranscodeAsync until Finish.
 */
#include "TranscodeFileByFile.h"

#include <functional>

#include "Brask/Codec/Util/EncodeMultiThreaded.h"
#include "TranscodeController.h"

using Brask::Codec::Util::CEncodeBundle;
using Brask::Transcode::CTranscodeMulti;
using Brask::Transcode::STranscodeAttributesFile;

namespace {

constexpr Brask::Transcode::ITranscode::EResult kSuccess = Brask::Transcode::ITranscode::EResult::eSuccess;
constexpr Brask::Transcode::ITranscode::EResult kEncodeError = Brask::Transcode::ITranscode::EResult::eEncodeError;
constexpr Brask::Transcode::ITranscode::EResult kBusy = Brask::Transcode::ITranscode::EResult::eBusy;

// The check of a written result: (target, written) -> accepted.
using CheckFn = std::function<bool(const wxString& target, const wxString& written)>;

// A single-file transcode whose only change is its encode bundle, which carries the check.
class CCheckedTranscode : public Brask::Transcode::CTranscode {
public:
    CCheckedTranscode(const STranscodeAttributesFile& parameters, Brask::Transcode::ITranscode& client,
                      const CheckFn& check)
        : CTranscode(parameters, client), m_check(check)
    {
    }

protected:
    // Encodings that ask the check before a written result replaces its target.
    std::unique_ptr<CEncodeBundle> NewEncodeBundle() override
    {
        // Captured by value, so the lambda holds its own copy of the path for as long as the
        // bundle keeps it.
        const wxString target = GetParameters().targetPath;
        return std::make_unique<CEncodeBundle>(GetParameters().targetCodec, target, *this, *this,
                                               [this, target](const Brask::FileSystem::CPartFile& file) {
                                                   // An empty string accepts the part file and any
                                                   // other text rejects it; the caller's actual reason
                                                   // is kept in m_rejection by CheckWritten, and
                                                   // FileDone reports that instead of this text.
                                                   return m_check(target, file.GetPath()) ? wxString()
                                                                                          : wxString("rejected");
                                               });
    }

private:
    CheckFn m_check;
};

// A batch with sub-folder output placement whose per-file transcodes are CCheckedTranscode objects
// built with the same check.
class CCheckedBatch : public CTranscodeMulti {
public:
    CCheckedBatch(Brask::Transcode::ITranscode& client, const Brask::Transcode::STranscodeInfo& parameters,
                  const wxArrayString& inputs, const CheckFn& check)
        : CTranscodeMulti(client, parameters, inputs, eOutputSubFolder), m_check(check)
    {
    }

protected:
    std::unique_ptr<Brask::Transcode::CTranscode> NewTranscode(const STranscodeAttributesFile& parameters) override
    {
        // The batch is the client of its transcode, and the batch in turn reports to
        // CTranscodeFileByFile.
        return std::make_unique<CCheckedTranscode>(parameters, *this, m_check);
    }

private:
    CheckFn m_check;
};

} // namespace

// Inputs and parameters are kept by value for the whole run; client and report are held by
// reference and must outlive the run.
CTranscodeFileByFile::CTranscodeFileByFile(ITranscode& client, const Brask::Transcode::STranscodeInfo& parameters,
                                           const wxArrayString& inputs, IFileReport& report, bool keepGoing)
    : m_client(client),
      m_parameters(parameters),
      m_inputs(inputs),
      m_report(report),
      m_keepGoing(keepGoing),
      m_batchResult(kSuccess),
      m_firstResult(kSuccess)
{
}

CTranscodeFileByFile::~CTranscodeFileByFile() = default;

CTranscodeFileByFile::EResult CTranscodeFileByFile::TranscodeAsync()
{
    if (m_busy)
        return kBusy;
    m_busy = true;
    // Counters are reset on each start, so a new TranscodeAsync after Finish begins again at the
    // first input.
    m_index = m_doneCnt = m_failedCnt = 0;
    m_firstResult = kSuccess;
    m_firstText.clear();
    // Queued rather than called, so no IFileReport or batch call happens before TranscodeAsync has
    // returned 0.
    m_events.CallAfter([this] { StartFile(); });
    return kSuccess;
}

wxString CTranscodeFileByFile::GetErrorText(EResult result) const
{
    if (result == kSuccess)
        return "Success";
    // Any code other than success gives the first failure's text, whatever code is passed in; this
    // text is empty until a file fails.
    return m_firstText;
}

void CTranscodeFileByFile::StartFile()
{
    // Past the last input the run ends; with no inputs at all it completes at once with success,
    // because m_failedCnt is 0.
    if (m_index >= m_inputs.GetCount()) {
        Finish();
        return;
    }
    const wxString& source = m_inputs[m_index];
    // The expected target, reported at begin; FileDone swaps in the batch's real output path when
    // the batch reports exactly one.
    m_target = CTranscode::S_GetResultPath(source);
    m_detail.clear();
    m_rejection.clear();
    m_report.OnFileBegin(m_index, static_cast<unsigned>(m_inputs.GetCount()), source, m_target);

    wxArrayString one;
    one.Add(source);
    // A new batch holding only this source; FileDone has already reset the previous one.
    m_batch.reset(new CCheckedBatch(*this, m_parameters, one, [this](const wxString& target, const wxString& written) {
        return CheckWritten(target, written);
    }));
    m_batchResult = m_batch->TranscodeAsync();
    // After a refused start no completion comes from the batch, so FileDone is queued here and
    // reads m_batchResult as the file's failure code.
    if (m_batchResult != kSuccess) // no completion follows: the file ends now
        m_events.CallAfter([this] { FileDone(); });
}

bool CTranscodeFileByFile::CheckWritten(const wxString& target, const wxString& written)
{
    // Called inside the batch's call chain while m_index still names the current file; each call
    // overwrites m_rejection.
    m_rejection = m_report.OnFileWritten(m_inputs[m_index], target, written);
    return m_rejection.empty();
}

void CTranscodeFileByFile::OnTranscodeCompleted(EResult result, const Brask::Codec::Util::SDetails& /*details*/)
{
    // Inside the batch's call chain: the batch must outlive it.
    m_batchResult = result;
    // The result is stored now and read by FileDone when the queued event runs.
    m_events.CallAfter([this] { FileDone(); });
}

void CTranscodeFileByFile::OnTranscodeProgress(unsigned /*percent*/)
{
    // A batch of one file reports 100 once it is written; the run reports per file.
}

void CTranscodeFileByFile::OnTranscodeError(EResult result, const wxString& text)
{
    // Kept as the file's detail for OnFileEnd, and passed on at once so the client sees batch
    // errors as they arrive.
    m_detail = text;
    m_client.OnTranscodeError(result, text);
}

void CTranscodeFileByFile::FileDone()
{
    const unsigned count = static_cast<unsigned>(m_inputs.GetCount());
    const wxString source = m_inputs[m_index];
    wxString target = m_target;
    // The report gets the batch's own output path when it names exactly one, otherwise the
    // expected path from StartFile.
    if (m_batch && m_batch->GetOutputFiles().GetCount() == 1)
        target = m_batch->GetOutputFiles()[0];

    // A rejection fails the file even when the batch itself reported success.
    const bool ok = m_batchResult == kSuccess && m_rejection.empty();
    EResult code = m_batchResult;
    wxString text;
    if (!m_rejection.empty()) {
        // The encoding failed because the check rejected its result (which
        // the encoder has removed): the check's reason is the file's.
        code = kEncodeError;
        text = m_rejection;
    } else if (!ok) {
        // The batch is still alive here, so its text for the code is read before the reset.
        text = m_batch->GetErrorText(m_batchResult);
    }
    m_batch.reset();

    ++m_doneCnt;
    m_report.OnFileEnd(m_index, count, source, target, ok, text, m_detail);
    // For example, with 3 inputs the second file gives 2 × 100 / 3 = 66.67, truncated to 66, and
    // the last file gives 100.
    m_client.OnTranscodeProgress(static_cast<unsigned>(static_cast<double>(m_doneCnt) * 100.0 / count));
    if (!ok) {
        // Every failure is counted, but only the first one's code and text are kept; they become
        // the run's completion code and GetErrorText.
        if (m_failedCnt++ == 0) {
            m_firstResult = code;
            m_firstText = text;
        }
        // Without keepGoing the run stops at the first failure, and the remaining files get no
        // OnFileBegin or OnFileEnd.
        if (!m_keepGoing) {
            Finish();
            return;
        }
    }
    ++m_index;
    // A direct call is enough here because FileDone itself runs from a queued event, outside any
    // batch's call chain.
    StartFile();
}

void CTranscodeFileByFile::Finish()
{
    // Cleared before the completion, so the client may start a new run from within
    // OnTranscodeCompleted.
    m_busy = false;
    const Brask::Codec::Util::SDetails none{};
    // For example, with keepGoing on, if files 2 and 4 fail the code is file 2's; empty details
    // are passed.
    m_client.OnTranscodeCompleted(m_failedCnt ? m_firstResult : kSuccess, none);
}
