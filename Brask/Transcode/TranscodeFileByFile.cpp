#include "Brask/Transcode/TranscodeFileByFile.h"

namespace Brask {
namespace Transcode {

CTranscodeFileByFile::CTranscodeFileByFile(ITranscode& client, const STranscodeInfo& parameters,
                                           const wxArrayString& inputs, IFileReport& report, bool keepGoing)
    : m_client(client), m_parameters(parameters), m_inputs(inputs), m_report(report), m_keepGoing(keepGoing)
{
}

CTranscodeFileByFile::~CTranscodeFileByFile() = default;

std::unique_ptr<CTranscodeMulti> CTranscodeFileByFile::NewBatch(const wxArrayString& inputs)
{
    return std::make_unique<CTranscodeMulti>(*this, m_parameters, inputs, CTranscodeMulti::eOutputSubFolder);
}

ITranscode::EResult CTranscodeFileByFile::TranscodeAsync()
{
    if (m_busy)
        return EResult::eBusy;
    m_busy = true;
    m_index = m_doneCnt = m_failedCnt = 0;
    m_firstResult = EResult::eSuccess;
    m_firstText.clear();
    wxArrayString targets;
    for (const wxString& source : m_inputs)
        targets.Add(CTranscodeMulti::S_GetResultPath(source, m_parameters.targetCodec));
    m_sameResults = CTranscodeMulti::S_FindSameResults(targets);
    m_events.CallAfter([this] { StartFile(); });
    return EResult::eSuccess;
}

wxString CTranscodeFileByFile::GetErrorText(EResult result) const
{
    if (result == EResult::eSuccess)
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
    m_target = CTranscodeMulti::S_GetResultPath(source, m_parameters.targetCodec);
    m_detail.clear();
    m_sameResultText.clear();
    m_report.OnFileBegin(m_index, static_cast<unsigned>(m_inputs.GetCount()), source, m_target);
    const int same = m_index < m_sameResults.size() ? m_sameResults[m_index] : -1;
    if (same >= 0) {
        m_batch.reset();
        m_batchResult = EResult::eFileError;
        m_sameResultText = GetTranscodeErrorText(m_batchResult, wxString()) + ": " +
            CTranscodeMulti::S_GetSameResultText(m_inputs[static_cast<size_t>(same)]);
        m_events.CallAfter([this] { FileDone(); });
        return;
    }

    wxArrayString one;
    one.Add(source);
    m_batch = NewBatch(one);
    m_batchResult = m_batch->TranscodeAsync();
    if (m_batchResult != EResult::eSuccess) // no completion follows: the file ends now
        m_events.CallAfter([this] { FileDone(); });
}

void CTranscodeFileByFile::OnTranscodeCompleted(EResult result, const Codec::Util::SDetails& /*details*/)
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

    const bool ok = m_batchResult == EResult::eSuccess;
    const wxString text = ok ? wxString() : m_batch ? m_batch->GetErrorText(m_batchResult) : m_sameResultText;
    m_batch.reset();

    ++m_doneCnt;
    m_report.OnFileEnd(m_index, count, source, target, ok, text, m_detail);
    m_client.OnTranscodeProgress(static_cast<unsigned>(static_cast<double>(m_doneCnt) * 100.0 / count));
    if (!ok) {
        if (m_failedCnt++ == 0) {
            m_firstResult = m_batchResult;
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
    const Codec::Util::SDetails none{};
    m_client.OnTranscodeCompleted(m_failedCnt ? m_firstResult : EResult::eSuccess, none);
}

} // namespace Transcode
} // namespace Brask
