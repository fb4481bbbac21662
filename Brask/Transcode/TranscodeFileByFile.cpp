#include "Brask/Transcode/TranscodeFileByFile.h"

#include "Brask/FileSystem/FileSystem.h"

namespace Brask {
namespace Transcode {

// ---------------------------------------------------------------------------
// CFile

void CTranscodeFileByFile::CFile::OnTranscodeCompleted(EResult result, const Codec::Util::SDetails& /*details*/)
{
    completed = true;
    this->result = result;
    m_run.OnFileCompleted(*this);
}

void CTranscodeFileByFile::CFile::OnTranscodeProgress(unsigned /*percent*/)
{
    // The run reports per file.
}

void CTranscodeFileByFile::CFile::OnTranscodeError(EResult result, const wxString& text)
{
    m_run.OnFileError(*this, result, text);
}

// ---------------------------------------------------------------------------
// CTranscodeFileByFile

CTranscodeFileByFile::CTranscodeFileByFile(ITranscode& client, const STranscodeInfo& parameters,
                                           const wxArrayString& inputs, IFileReport& report, bool keepGoing)
    : m_client(client), m_parameters(parameters), m_inputs(inputs), m_report(report), m_keepGoing(keepGoing)
{
}

CTranscodeFileByFile::~CTranscodeFileByFile()
{
    // Each ends its jobs and removes its unfinished result.
    m_ahead.clear();
    m_current.reset();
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

std::unique_ptr<CTranscodeFileByFile::CFile> CTranscodeFileByFile::NewFile(unsigned index, bool held)
{
    STranscodeAttributesFile parameters;
    parameters.transcodeInfo = m_parameters.transcodeInfo;
    parameters.targetCodec = m_parameters.targetCodec;
    parameters.sourcePath = m_inputs[index];
    parameters.targetPath = CTranscodeMulti::S_GetResultPath(m_inputs[index], m_parameters.targetCodec);
    parameters.check = m_parameters.check;

    auto file = std::make_unique<CFile>(*this, index);
    file->transcoder = std::make_unique<CTranscode>(parameters, *file);
    file->transcoder->HoldEncode(held);
    file->transcoder->HoldCommit(held);
    const CFile* self = file.get();
    file->transcoder->SetOnDecoded([this, self] { OnFileDecoded(*self); });
    file->transcoder->SetOnStrokesEncoded([this, self] { OnStrokesEncoded(*self); });
    // The current file's audio is gone: one more file may be read.
    file->transcoder->SetOnSourceReleased([this, self] {
        if (self == m_current.get())
            m_events.CallAfter([this] { StartNextDecode(); });
    });
    return file;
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
    m_fileResult = EResult::eSuccess;
    m_report.OnFileBegin(m_index, static_cast<unsigned>(m_inputs.GetCount()), source, m_target);
    const int same = m_index < m_sameResults.size() ? m_sameResults[m_index] : -1;
    if (same >= 0) {
        // Never converted, not even decoded ahead.
        m_current.reset();
        m_ahead.clear();
        m_fileResult = EResult::eFileError;
        m_sameResultText = GetTranscodeErrorText(m_fileResult, wxString()) + ": " +
            CTranscodeMulti::S_GetSameResultText(m_inputs[static_cast<size_t>(same)]);
        m_events.CallAfter([this] { FileDone(); });
        return;
    }

    // The file decoded ahead, if it is this one.
    m_current.reset();
    if (!m_ahead.empty() && m_ahead.front()->index == m_index) {
        m_current = std::move(m_ahead.front());
        m_ahead.pop_front();
    } else {
        m_ahead.clear();
    }

    // The result's folder, made as a batch makes it, before anything is written.
    const wxString folder =
        CTranscodeMulti::S_GetSubFolder(source, CTranscodeMulti::S_GetTargetExtension(m_parameters.targetCodec));
    if (!FileSystem::Fix_CreateDir(folder)) {
        m_current.reset();
        m_detail = "Unable to create folder '" + folder + "'";
        m_client.OnTranscodeError(EResult::eFileError, m_detail);
        FailCurrent(EResult::eFileError);
        return;
    }

    if (!m_current) {
        m_current = NewFile(m_index, false);
        const EResult started = m_current->transcoder->TranscodeAsync();
        if (started != EResult::eSuccess)
            FailCurrent(started);
        return;
    }
    if (m_current->completed) { // its decode failed ahead: reported now
        m_fileResult = m_current->result;
        m_events.CallAfter([this] { FileDone(); });
        return;
    }
    const EResult continued = m_current->transcoder->ContinueAsync();
    if (continued != EResult::eSuccess) {
        FailCurrent(continued);
        return;
    }
    if (m_current->transcoder->IsDecoded())
        StartNextDecode();
    // Its turn: a result that waited is put in place now.
    m_current->transcoder->ReleaseCommit();
}

void CTranscodeFileByFile::FailCurrent(EResult result)
{
    // No report follows: the file ends now.
    if (m_current)
        m_current->completed = true;
    m_fileResult = result;
    m_events.CallAfter([this] { FileDone(); });
}

CTranscodeFileByFile::CFile* CTranscodeFileByFile::FileBefore(const CFile& file) const
{
    CFile* before = m_current.get();
    for (const std::unique_ptr<CFile>& ahead : m_ahead) {
        if (ahead.get() == &file)
            return before;
        before = ahead.get();
    }
    return nullptr;
}

CTranscodeFileByFile::CFile* CTranscodeFileByFile::FileAfter(const CFile& file) const
{
    if (&file == m_current.get())
        return m_ahead.empty() ? nullptr : m_ahead.front().get();
    for (size_t i = 0; i + 1 < m_ahead.size(); ++i) {
        if (m_ahead[i].get() == &file)
            return m_ahead[i + 1].get();
    }
    return nullptr;
}

void CTranscodeFileByFile::StartNextDecode()
{
    if (!m_busy || !m_current)
        return;
    // One file ahead; a second one only once the current file holds no
    // audio any more (without a result check its strokes are coded, with one
    // its result has passed it): at most two files' audio is held at once.
    const size_t limit = m_current->transcoder->IsSourceReleased() ? 2 : 1;
    if (m_ahead.size() >= limit)
        return;
    const CFile* last = m_ahead.empty() ? m_current.get() : m_ahead.back().get();
    if (last != m_current.get() && !last->transcoder->IsDecoded())
        return; // one decode ahead at a time
    const unsigned next = m_index + 1 + static_cast<unsigned>(m_ahead.size());
    if (next >= m_inputs.GetCount())
        return;
    if (next < m_sameResults.size() && m_sameResults[next] >= 0)
        return; // it fails without being read when its turn comes
    m_ahead.push_back(NewFile(next, true));
    CFile& file = *m_ahead.back();
    const EResult started = file.transcoder->TranscodeAsync();
    if (started != EResult::eSuccess) {
        // Kept with its detail until its turn comes.
        file.completed = true;
        file.result = started;
        return;
    }
    const CFile* before = FileBefore(file);
    if (before && before->transcoder->AreStrokesEncoded())
        StartEncode(file);
}

void CTranscodeFileByFile::OnStrokesEncoded(const CFile& file)
{
    // Inside the encode driver's call chain, before the file's end phase:
    // the workers code the next file's strokes while this result is
    // assembled, checked and synced.
    if (CFile* after = FileAfter(file))
        StartEncode(*after);
}

void CTranscodeFileByFile::StartEncode(CFile& file)
{
    if (!m_busy || file.completed)
        return;
    // Its part file goes into the result's folder, which is made only on the
    // file's turn: a folder not there yet waits for it.
    const wxString& source = m_inputs[file.index];
    if (!FileSystem::Fix_DoesDirExist(
            CTranscodeMulti::S_GetSubFolder(source, CTranscodeMulti::S_GetTargetExtension(m_parameters.targetCodec))))
        return;
    const EResult started = file.transcoder->ContinueAsync();
    if (started != EResult::eSuccess) {
        // Kept with its detail until its turn comes.
        file.completed = true;
        file.result = started;
    }
}

void CTranscodeFileByFile::OnFileDecoded(const CFile& file)
{
    // Inside the transcoder's call chain: the next file starts from an event.
    if (&file == m_current.get() || (!m_ahead.empty() && &file == m_ahead.back().get()))
        m_events.CallAfter([this] { StartNextDecode(); });
}

void CTranscodeFileByFile::OnFileCompleted(CFile& file)
{
    // Inside the transcoder's call chain: it must outlive it. A file decoding
    // ahead keeps its outcome until its turn.
    if (&file != m_current.get())
        return;
    m_fileResult = file.result;
    m_events.CallAfter([this] { FileDone(); });
}

void CTranscodeFileByFile::OnFileError(const CFile& file, EResult result, const wxString& text)
{
    if (&file != m_current.get())
        return;
    m_detail = text;
    m_client.OnTranscodeError(result, text);
}

void CTranscodeFileByFile::FileDone()
{
    const unsigned count = static_cast<unsigned>(m_inputs.GetCount());
    const wxString source = m_inputs[m_index];
    const bool ok = m_fileResult == EResult::eSuccess;
    wxString text;
    if (!ok) {
        if (!m_sameResultText.empty())
            text = m_sameResultText;
        else if (m_current)
            text = m_current->transcoder->GetErrorText(m_fileResult);
        else
            text = GetTranscodeErrorText(m_fileResult, "Unknown");
    }
    m_current.reset();

    ++m_doneCnt;
    m_report.OnFileEnd(m_index, count, source, m_target, ok, text, m_detail);
    m_client.OnTranscodeProgress(static_cast<unsigned>(static_cast<double>(m_doneCnt) * 100.0 / count));
    if (!ok) {
        if (m_failedCnt++ == 0) {
            m_firstResult = m_fileResult;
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
    // Work ahead of a run that stops is dropped.
    m_ahead.clear();
    m_current.reset();
    m_busy = false;
    const Codec::Util::SDetails none{};
    m_client.OnTranscodeCompleted(m_failedCnt ? m_firstResult : EResult::eSuccess, none);
}

} // namespace Transcode
} // namespace Brask
