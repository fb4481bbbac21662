#include "TranscodeController.h"

#include <memory>

#include "Brask/FileSystem/FileCollection.h"

using Brask::FileSystem::CFileCollection;
using Brask::FileSystem::CFileExtension;
using Brask::Transcode::CTranscodeMulti;

const char* const CTranscode::kAppName = "Vektora";

namespace {

constexpr Brask::Transcode::ITranscode::EResult kSuccess = Brask::Transcode::ITranscode::EResult::eSuccess;

// The models named in the About text.
const char* const kModelsV12[] = {"VK-40", "VK-60", "VK-88 Stage"};
const char* const kModelsV3[] = {"VK-60 mk2", "VK-88 Stage mk2", "VK Studio"};

} // namespace

CTranscode::CTranscode(IView& view) : m_view(view)
{
    m_view.SetText(wxString());
    m_view.SetProgress(0);
    m_view.EnableCancel(false);
}

CTranscode::~CTranscode() = default;

void CTranscode::OnDropFiles(const wxArrayString& paths)
{
    if (m_busy) {
        m_view.SetText("Busy converting! Try again in a while...");
        return;
    }
    GetInputFiles(paths, m_inputFiles, m_droppedNames);
    Transcode(m_inputFiles);
}

void CTranscode::GetInputFiles(const wxArrayString& dropped, wxArrayString& inputs, wxArrayString& names)
{
    inputs.Clear();
    names.Clear();
    std::unique_ptr<CFileCollection> files = CFileCollection::S_Create(dropped);
    const CFileExtension source("vsmp");
    const CFileExtension converted("vsmp3");
    for (CFileCollection::CIterator it = files->Begin(); it != files->End(); ++it) {
        const CFileExtension ext = it->GetExtension();
        if (ext == source) {
            inputs.Add(it->GetFullPath());
            m_lastFileKind = eKindSource;
        } else if (ext == converted) {
            m_lastFileKind = eKindConverted;
        } else {
            m_lastFileKind = eKindOther;
        }
    }
    files->GetFileNames(names);
    m_droppedCnt = names.GetCount();
}

wxString CTranscode::GetDroppedFilesInfoString() const
{
    const bool one = m_droppedCnt == 1;
    switch (m_lastFileKind) {
    case eKindOther: return one ? "Dropped file is not an vsmp file!" : "Dropped files are not vsmp files!";
    case eKindConverted:
        return one ? "Dropped file is already an vsmp3 file!" : "Dropped files are already vsmp3 files!";
    default: return "Nothing to do!";
    }
}

Brask::Transcode::STranscodeInfo CTranscode::S_GetBatchParameters()
{
    Brask::Transcode::STranscodeInfo parameters;
    parameters.transcodeInfo = Brask::Codec::STranscodeInfo(kTranscodeApp, kBuild);
    parameters.targetCodec = Brask::Codec::SCodec(Pexa::VektSmp::kFormat3, Pexa::VektSmp::kMetricSharc);
    return parameters;
}

wxString CTranscode::S_GetResultPath(const wxString& source)
{
    // The batch's own planning, so that a result is named before it runs
    // exactly where the batch will write it.
    return CTranscodeMulti::S_GetResultPath(source, S_GetBatchParameters().targetCodec);
}

wxString CTranscode::S_GetCompletedText(size_t fileCnt)
{
    if (fileCnt == 1)
        return "File successfully converted to .vsmp3!";
    if (fileCnt >= 2)
        return wxString::Format("%d files successfully converted to .vsmp3!", static_cast<int>(fileCnt));
    return "An error occured: No files converted!";
}

void CTranscode::Transcode(const wxArrayString& inputs)
{
    if (inputs.IsEmpty()) {
        m_view.SetText(GetDroppedFilesInfoString());
        return;
    }
    m_batch.reset();
    m_batch.reset(new CTranscodeMulti(*this, S_GetBatchParameters(), inputs, CTranscodeMulti::eOutputSubFolder));
    const EResult r = m_batch->TranscodeAsync();
    if (r == kSuccess)
        OnBegin();
    else
        m_view.SetText(GetRunErrorText(r));
}

wxString CTranscode::GetRunErrorText(EResult result) const
{
    return m_batch ? m_batch->GetErrorText(result) : wxString();
}

void CTranscode::OnBegin()
{
    m_busy = true;
    m_view.SetText("Converting...");
}

void CTranscode::OnEnd()
{
    m_busy = false;
}

void CTranscode::OnTranscodeCompleted(EResult result, const Brask::Codec::Util::SDetails& /*details*/)
{
    m_busy = false;
    if (result != kSuccess) {
        m_view.SetText(GetRunErrorText(result));
        return;
    }
    m_view.SetText(S_GetCompletedText(m_inputFiles.GetCount()));
}

void CTranscode::OnTranscodeProgress(unsigned percent)
{
    m_view.SetProgress(percent);
}

void CTranscode::OnTranscodeError(EResult /*result*/, const wxString& text)
{
    m_view.SetText("An error occured: " + text);
}

wxString CTranscode::S_GetAboutTitle()
{
    return wxString::Format("About %s", kAppName);
}

wxString CTranscode::S_GetAboutText()
{
    const wxString platform = wxString("Mac OS") + " Intel";
    // The build date's year (the compiler's date text ends with it).
    const wxString date(__DATE__);
    wxString year = date.Right(4);
    if (!year.IsSameAs("2017", false))
        year = "2017-" + year;
    wxString text = wxString::Format("%s v%.02f build %d [%s].", kAppName, kVersion / 100.0, kBuild, platform) + "\n";
    text += "Copyright " + year + " Fenk. All rights reserved.\n";
    text += "Converts instrument sample files of versions 1 and 2 into version 3.\n";
    text += "\n\n";
    text += "\nProducts that support Version 1 and 2 (.vsmp):\n";
    for (const char* model : kModelsV12)
        text += wxString(model) + "\n";
    text += "\nProducts that support Version 3 (.vsmp3):";
    for (const char* model : kModelsV3)
        text += wxString("\n") + model;
    return text;
}

void CTranscode::OnAbout()
{
    m_view.ShowDialog(S_GetAboutTitle(), S_GetAboutText());
}
