#include "TranscodeFileByFile.h"

#include "Brask/FileSystem/FileSystem.h"
#include "TranscodeController.h"

using Brask::Transcode::CTranscodeMulti;

namespace {

constexpr Brask::Transcode::ITranscode::EResult kSuccess = Brask::Transcode::ITranscode::eSuccess;
constexpr Brask::Transcode::ITranscode::EResult kEncodeError = Brask::Transcode::ITranscode::eEncodeError;
constexpr Brask::Transcode::ITranscode::EResult kBusy = Brask::Transcode::ITranscode::eBusy;

} // namespace

CTranscodeFileByFile::CTranscodeFileByFile(ITranscode& client, const Brask::Transcode::STranscodeInfo& parameters,
                                           const wxArrayString& inputs, IFileReport& report, bool keepGoing)
    : m_client(client), m_parameters(parameters), m_inputs(inputs), m_report(report), m_keepGoing(keepGoing),
      m_batchResult(kSuccess), m_firstResult(kSuccess)
{
}

CTranscodeFileByFile::~CTranscodeFileByFile() = default;

CTranscodeFileByFile::EResult CTranscodeFileByFile::TranscodeAsync()
{
    if (m_busy)
        return kBusy;
    m_busy = true;
    m_index = m_doneCnt = m_failedCnt = 0;
    m_firstResult = kSuccess;
    m_firstText.clear();
    m_events.CallAfter([this] { StartFile(); });
    return kSuccess;
}

wxString CTranscodeFileByFile::GetErrorText(EResult result) const
{
    if (result == kSuccess)
        return "Success";
    return m_firstText;
}

void CTranscodeFileByFile::StartFile()
{
    if (m_index >= m_inputs.GetCount()) {
        Finish();
        return;
    }
    const wxString& source = m_inputs[m_index];
    m_target = CTranscode::S_GetResultPath(source);
    m_detail.clear();
    m_report.OnFileBegin(m_index, static_cast<unsigned>(m_inputs.GetCount()), source, m_target);

    wxArrayString one;
    one.Add(source);
    m_batch.reset(new CTranscodeMulti(*this, m_parameters, one, CTranscodeMulti::eOutputSubFolder));
    m_batchResult = m_batch->TranscodeAsync();
    if (m_batchResult != kSuccess)   // no completion follows: the file ends now
        m_events.CallAfter([this] { FileDone(); });
}

void CTranscodeFileByFile::OnTranscodeCompleted(EResult result, const Brask::Codec::Util::SDetails& /*details*/)
{
    // Inside the batch's call chain: the batch must outlive it.
    m_batchResult = result;
    m_events.CallAfter([this] { FileDone(); });
}

void CTranscodeFileByFile::OnTranscodeProgress(unsigned /*percent*/)
{
    // A batch of one file reports 100 once it is written; the run reports per file.
}

void CTranscodeFileByFile::OnTranscodeError(EResult result, const wxString& text)
{
    m_detail = text;
    m_client.OnTranscodeError(result, text);
}

void CTranscodeFileByFile::FileDone()
{
    const unsigned count = static_cast<unsigned>(m_inputs.GetCount());
    const wxString source = m_inputs[m_index];
    wxString target = m_target;
    if (m_batch && m_batch->GetOutputFiles().GetCount() == 1)
        target = m_batch->GetOutputFiles()[0];

    bool ok = m_batchResult == kSuccess;
    EResult code = m_batchResult;
    wxString text;
    if (!ok) {
        text = m_batch->GetErrorText(m_batchResult);
    } else {
        text = m_report.OnFileWritten(source, target);
        if (!text.empty()) {
            // A rejected result goes, as after a failed encode.
            Brask::FileSystem::Fix_RemoveFile(target);
            ok = false;
            code = kEncodeError;
        }
    }
    m_batch.reset();

    ++m_doneCnt;
    m_report.OnFileEnd(m_index, count, source, target, ok, text, m_detail);
    m_client.OnTranscodeProgress(static_cast<unsigned>(static_cast<double>(m_doneCnt) * 100.0 / count));
    if (!ok) {
        if (m_failedCnt++ == 0) {
            m_firstResult = code;
            m_firstText = text;
        }
        if (!m_keepGoing) {
            Finish();
            return;
        }
    }
    ++m_index;
    StartFile();
}

void CTranscodeFileByFile::Finish()
{
    m_busy = false;
    const Brask::Codec::Util::SDetails none{};
    m_client.OnTranscodeCompleted(m_failedCnt ? m_firstResult : kSuccess, none);
}
