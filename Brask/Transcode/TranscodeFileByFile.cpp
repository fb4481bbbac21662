#include "Brask/Transcode/TranscodeFileByFile.h"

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
                                           const wxArrayString& inputs, IFileReport* report, const wxString& folder)
    : m_client(client), m_parameters(parameters), m_plan(inputs, parameters.targetCodec, folder), m_report(report)
{
}

CTranscodeFileByFile::~CTranscodeFileByFile()
{
    // Each ends its jobs and removes its unfinished result; then the folders
    // made for files never reached are empty.
    m_ahead.clear();
    m_current.reset();
    m_plan.RemoveEmptyFolders();
}

ITranscode::EResult CTranscodeFileByFile::TranscodeAsync()
{
    if (m_busy)
        return EResult::eBusy;
    if (m_plan.GetCount() == 0)
        return EResult::eFileError;
    m_index = m_convertedCnt = m_failedCnt = 0;
    m_firstResult = EResult::eSuccess;
    m_firstText.clear();

    const int noFolder = m_plan.MakeFolders();
    if (noFolder >= 0 && !m_parameters.keepGoing) {
        // Nothing is converted, not even the files before it.
        m_firstResult = EResult::eFileError;
        m_firstText = GetTranscodeErrorText(m_firstResult, wxString());
        m_client.OnTranscodeError(EResult::eFileError, m_plan.GetFolderError(static_cast<unsigned>(noFolder)));
        m_plan.RemoveEmptyFolders();
        return EResult::eFileError;
    }

    m_busy = true;
    if (!StartFile())
        return EResult::eSuccess;
    if (m_parameters.keepGoing) {
        m_events.CallAfter([this] { FileDone(); });
        return EResult::eSuccess;
    }
    // The first file failed at once: the run ends here, without a completion.
    EndFile();
    m_current.reset();
    m_busy = false;
    m_plan.RemoveEmptyFolders();
    return m_firstResult;
}

wxString CTranscodeFileByFile::GetErrorText(EResult result) const
{
    if (result == EResult::eSuccess)
        return "Success";
    return m_firstText.empty() ? GetTranscodeErrorText(result, "Unknown") : m_firstText;
}

std::unique_ptr<CTranscodeFileByFile::CFile> CTranscodeFileByFile::NewFile(unsigned index)
{
    STranscodeAttributesFile parameters;
    parameters.transcodeInfo = m_parameters.transcodeInfo;
    parameters.targetCodec = m_parameters.targetCodec;
    parameters.sourcePath = m_plan.GetSource(index);
    parameters.targetPath = m_plan.GetTarget(index);
    parameters.check = m_parameters.check;

    auto file = std::make_unique<CFile>(*this, index);
    file->transcoder = m_factory ? m_factory(parameters, *file) : std::make_unique<CTranscode>(parameters, *file);
    if (file->transcoder)
        file->transcoder->SetPhases(this);
    return file;
}

CTranscodeFileByFile::CFile* CTranscodeFileByFile::Find(const CTranscode& transcoder) const
{
    if (m_current && m_current->transcoder.get() == &transcoder)
        return m_current.get();
    for (const std::unique_ptr<CFile>& file : m_ahead) {
        if (file->transcoder.get() == &transcoder)
            return file.get();
    }
    return nullptr;
}

bool CTranscodeFileByFile::StartFile()
{
    if (m_index >= m_plan.GetCount()) {
        Finish();
        return false;
    }
    m_detail.clear();
    m_fileResult = EResult::eSuccess;
    if (m_report)
        m_report->OnFileBegin(m_index, m_plan.GetCount(), m_plan.GetSource(m_index), m_plan.GetTarget(m_index));
    const wxString& noFolder = m_plan.GetFolderError(m_index);
    if (m_plan.GetSameResult(m_index) >= 0 || !noFolder.empty()) {
        // Never converted, not even decoded ahead.
        m_current.reset();
        m_ahead.clear();
        m_fileResult = EResult::eFileError;
        if (!noFolder.empty()) {
            m_detail = noFolder;
            m_client.OnTranscodeError(EResult::eFileError, m_detail);
        }
        return true;
    }

    // The file decoded ahead, if it is this one.
    m_current.reset();
    if (!m_ahead.empty() && m_ahead.front()->index == m_index) {
        m_current = std::move(m_ahead.front());
        m_ahead.pop_front();
    } else {
        m_ahead.clear();
    }

    EResult started = EResult::eSuccess;
    if (!m_current) {
        m_current = NewFile(m_index);
        started = m_current->transcoder ? m_current->transcoder->TranscodeAsync() : EResult::eFileError;
    } else if (m_current->completed) { // it failed ahead: reported now
        m_fileResult = m_current->result;
        return true;
    } else {
        started = m_current->transcoder->ContinueAsync();
        if (started == EResult::eSuccess) {
            if (m_current->transcoder->IsDecoded())
                StartNextDecode();
            // Its turn: a result that waited is put in place now.
            m_current->transcoder->ReleaseCommit();
        }
    }
    if (started == EResult::eSuccess)
        return false;
    // No report follows: the file ends now.
    m_current->completed = true;
    m_fileResult = started;
    return true;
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
    const size_t limit = m_current->transcoder && m_current->transcoder->IsSourceReleased() ? 2 : 1;
    if (m_ahead.size() >= limit)
        return;
    const CFile* last = m_ahead.empty() ? m_current.get() : m_ahead.back().get();
    if (last != m_current.get() && !last->transcoder->IsDecoded())
        return; // one decode ahead at a time
    const unsigned next = m_index + 1 + static_cast<unsigned>(m_ahead.size());
    if (next >= m_plan.GetCount())
        return;
    if (m_plan.GetSameResult(next) >= 0 || !m_plan.GetFolderError(next).empty())
        return; // it fails without being read when its turn comes
    std::unique_ptr<CFile> file = NewFile(next);
    if (!file->transcoder)
        return; // made again on its turn, where the failure is reported
    m_ahead.push_back(std::move(file));
    CFile& ahead = *m_ahead.back();
    const EResult started = ahead.transcoder->TranscodeAsync();
    if (started != EResult::eSuccess) {
        // Kept with its detail until its turn comes.
        ahead.completed = true;
        ahead.result = started;
    }
}

bool CTranscodeFileByFile::OnFileDecoded(CTranscode& transcoder)
{
    CFile* file = Find(transcoder);
    if (!file)
        return true;
    // Inside the transcoder's call chain: the next file starts from an event.
    if (file == m_current.get() || file == m_ahead.back().get())
        m_events.CallAfter([this] { StartNextDecode(); });
    if (file == m_current.get())
        return true;
    // Encoded once the file before it has coded its strokes.
    const CFile* before = FileBefore(*file);
    return before && before->transcoder && before->transcoder->AreStrokesEncoded();
}

bool CTranscodeFileByFile::OnFileEncodeStarts(CTranscode& transcoder)
{
    // A result written ahead is put in place only on its file's turn.
    CFile* file = Find(transcoder);
    return file && file != m_current.get();
}

void CTranscodeFileByFile::OnFileStrokesEncoded(CTranscode& transcoder)
{
    // Inside the encode driver's call chain, before the file's end phase:
    // the workers code the next file's strokes while this result is
    // assembled, checked and synced.
    CFile* file = Find(transcoder);
    CFile* after = file ? FileAfter(*file) : nullptr;
    if (!m_busy || !after || after->completed)
        return;
    const EResult started = after->transcoder->ContinueAsync();
    if (started != EResult::eSuccess) {
        // Kept with its detail until its turn comes.
        after->completed = true;
        after->result = started;
    }
}

void CTranscodeFileByFile::OnFileSourceReleased(CTranscode& transcoder)
{
    // The current file's audio is gone: one more file may be read.
    if (m_current && m_current->transcoder.get() == &transcoder)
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

bool CTranscodeFileByFile::EndFile()
{
    const bool ok = m_fileResult == EResult::eSuccess;
    wxString text;
    if (!ok)
        text = m_plan.GetSameResultText(m_index);
    m_lastDetails = m_current && m_current->transcoder ? m_current->transcoder->GetDetails() : Codec::Util::SDetails{};
    if (!ok && text.empty()) {
        text = m_current && m_current->transcoder ? m_current->transcoder->GetErrorText(m_fileResult)
                                                  : GetTranscodeErrorText(m_fileResult, "Unknown");
    }
    if (ok) {
        ++m_convertedCnt;
    } else if (m_failedCnt++ == 0) {
        m_firstResult = m_fileResult;
        m_firstText = text;
    }
    if (m_report)
        m_report->OnFileEnd(m_index, m_plan.GetCount(), m_plan.GetSource(m_index), m_plan.GetTarget(m_index), ok, text,
                            m_detail);
    return ok || m_parameters.keepGoing;
}

void CTranscodeFileByFile::FileDone()
{
    const bool goOn = EndFile();
    m_current.reset();
    if (!goOn) {
        Finish();
        return;
    }
    m_client.OnTranscodeProgress(static_cast<unsigned>(static_cast<double>(GetDoneCnt()) * 100.0 / m_plan.GetCount()));
    ++m_index;
    if (StartFile())
        m_events.CallAfter([this] { FileDone(); });
}

void CTranscodeFileByFile::Finish()
{
    // Work ahead of a run that stops is dropped.
    m_ahead.clear();
    m_current.reset();
    m_busy = false;
    m_plan.RemoveEmptyFolders();
    m_client.OnTranscodeCompleted(m_failedCnt ? m_firstResult : EResult::eSuccess, m_lastDetails);
}

} // namespace Transcode
} // namespace Brask
