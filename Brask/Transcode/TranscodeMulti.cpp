/*
 * Adapts a CTranscodeFileByFile run to the batch interface. TranscodeAsync picks the result folder
 * (the lazily made temporary folder in mode 0, none in mode 1 so each result goes beside its
 * source), builds a fresh run whose client is m_runClient, and starts it. The run's completion and
 * errors come back through this class's handlers to the client, while CRunClient passes the run's
 * progress straight on. The static S_ helpers only forward to CResultPlan.
 */
#include "Brask/Transcode/TranscodeMulti.h"

#include "Brask/Transcode/ResultPlan.h"

namespace Brask {
namespace Transcode {

CTranscodeMulti::CTranscodeMulti(ITranscode& client, const STranscodeInfo& parameters, const wxArrayString& inputs,
                                 EOutput mode)
    : m_client(client), m_parameters(parameters), m_outputMode(mode), m_inputFiles(inputs)
{
}

CTranscodeMulti::~CTranscodeMulti()
{
    // The run first: it ends its files and removes their unfinished output,
    // which may lie in the temporary folder.
    m_run.reset();
    m_tempFolder.reset();
}

std::unique_ptr<CTranscode> CTranscodeMulti::NewTranscode(const STranscodeAttributesFile& parameters,
                                                          ITranscode& client)
{
    return std::make_unique<CTranscode>(parameters, client);
}

const wxString& CTranscodeMulti::GetTempDir() const
{
    // Made on first call; the mutable member lets this const getter create it.
    if (!m_tempFolder)
        m_tempFolder = std::make_unique<FileSystem::CTempFolder>();
    return m_tempFolder->GetDir();
}

wxString CTranscodeMulti::S_GetTargetExtension(const Codec::SCodec& target)
{
    return CResultPlan::S_GetTargetExtension(target);
}

wxString CTranscodeMulti::S_GetSubFolder(const wxString& input, const wxString& extension)
{
    return CResultPlan::S_GetSubFolder(input, extension);
}

wxString CTranscodeMulti::S_GetOutputPath(const wxString& folder, const wxString& input, const wxString& extension)
{
    return CResultPlan::S_GetOutputPath(folder, input, extension);
}

wxString CTranscodeMulti::S_GetResultPath(const wxString& input, const Codec::SCodec& target)
{
    const wxString extension = S_GetTargetExtension(target);
    return S_GetOutputPath(S_GetSubFolder(input, extension), input, extension);
}

std::vector<int> CTranscodeMulti::S_FindSameResults(const wxArrayString& results)
{
    return CResultPlan::S_FindSameResults(results);
}

wxString CTranscodeMulti::S_GetSameResultText(const wxString& firstSource)
{
    return CResultPlan::S_GetSameResultText(firstSource);
}

ITranscode::EResult CTranscodeMulti::TranscodeAsync()
{
    if (IsBusy())
        return EResult::eBusy;
    if (m_inputFiles.IsEmpty())
        return EResult::eFileError;

    // A batch started again plans and converts afresh.
    m_run.reset();
    m_outputFiles.Clear();
    wxString folder;
    if (m_outputMode == eOutputTempFolder) {
        folder = GetTempDir();
        if (folder.empty()) {
            OnTranscodeError(EResult::eFileError, "Unable to create folder '" + folder + "'");
            return EResult::eFileError;
        }
    }
    // The run reports to m_runClient, not to this object directly; m_report may still be null
    // here.
    m_run = std::make_unique<CTranscodeFileByFile>(m_runClient, m_parameters, m_inputFiles, m_report, folder);
    // Routes each file's transcoder through the virtual NewTranscode, so a derived batch's
    // override is used for every file.
    m_run->SetTranscoderFactory([this](const STranscodeAttributesFile& parameters, ITranscode& client) {
        return NewTranscode(parameters, client);
    });
    // The plan already exists once the run is constructed, so the targets are known even if the
    // start below fails.
    m_outputFiles = m_run->GetPlan().GetTargets();
    return m_run->TranscodeAsync();
}

wxString CTranscodeMulti::GetErrorText(ITranscode::EResult result) const
{
    return m_run ? m_run->GetErrorText(result) : GetTranscodeErrorText(result, "Unknown");
}

void CTranscodeMulti::OnTranscodeCompleted(ITranscode::EResult result, const Codec::Util::SDetails& details)
{
    m_client.OnTranscodeCompleted(result, details);
}

void CTranscodeMulti::OnTranscodeProgress(unsigned percent)
{
    const unsigned count = static_cast<unsigned>(m_inputFiles.GetCount());
    if (count == 0)
        return;
    // Example: 4 inputs, 1 done, percent 40 gives base 25, width 25, reported 25 + 25 × 40 / 100 =
    // 35.
    const int base = static_cast<int>(GetDoneCnt() * 100.0 / count);
    const float width = static_cast<float>(100.0 / count);
    m_client.OnTranscodeProgress(static_cast<unsigned>(static_cast<float>(base) + width * percent / 100));
}

void CTranscodeMulti::OnTranscodeError(ITranscode::EResult result, const wxString& text)
{
    m_client.OnTranscodeError(result, text);
}

} // namespace Transcode
} // namespace Brask
