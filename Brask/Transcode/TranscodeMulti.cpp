#include "Brask/Transcode/TranscodeMulti.h"

#include <wx/filefn.h>

#include <map>
#include <string>

namespace Brask {
namespace Transcode {

CTranscodeMulti::CTranscodeMulti(ITranscode& client, const STranscodeInfo& parameters, const wxArrayString& inputs,
                                 EOutput mode)
    : m_client(client), m_parameters(parameters), m_outputMode(mode), m_inputFiles(inputs)
{
}

CTranscodeMulti::~CTranscodeMulti()
{
    // The transcoder first: it ends its run and removes its unfinished output,
    // which may lie in the temporary folder.
    m_current.reset();
    m_tempFolder.reset();
}

std::unique_ptr<CTranscode> CTranscodeMulti::NewTranscode(const STranscodeAttributesFile& parameters)
{
    return std::make_unique<CTranscode>(parameters, *this);
}

const wxString& CTranscodeMulti::GetTempDir() const
{
    if (!m_tempFolder)
        m_tempFolder = std::make_unique<FileSystem::CTempFolder>();
    return m_tempFolder->GetDir();
}

wxString CTranscodeMulti::S_GetTargetExtension(const Codec::SCodec& target)
{
    return target.GetFormat() == Pexa::VektSmp::kFormat3 ? "vsmp3" : "vsmp";
}

namespace {

// The paths are taken as the system will resolve them, never folded as text:
// "link/.." is the folder above the link's target, "~" and "~user" are names,
// and a link to a file has its folder where the link is.

// The source's folder: the text before its last separator, unchanged, with the
// working folder in front of a relative path; no trailing separator (the root
// folder is then empty). False when the working folder cannot be named.
bool SourceFolder(const wxString& input, wxString& folder)
{
    const size_t last = input.find_last_of(wxFILE_SEP_PATH);
    folder = last == wxString::npos ? wxString() : input.substr(0, last);
    if (!input.StartsWith(wxFILE_SEP_PATH)) {
        const wxString cwd = wxGetCwd();
        if (cwd.empty())
            return false; // never a result at the top of the file system instead
        folder = folder.empty() ? cwd : cwd + wxFILE_SEP_PATH + folder;
    }
    while (!folder.empty() && folder.Last() == wxFILE_SEP_PATH)
        folder.RemoveLast();
    return true;
}

// The source's file name without its extension (the text after its last dot;
// a name whose only dot is its first character has none).
wxString SourceName(const wxString& input)
{
    const size_t last = input.find_last_of(wxFILE_SEP_PATH);
    const wxString name = last == wxString::npos ? input : input.substr(last + 1);
    const size_t dot = name.find_last_of('.');
    return dot == wxString::npos || dot == 0 ? name : name.substr(0, dot);
}

} // namespace

wxString CTranscodeMulti::S_GetSubFolder(const wxString& input, const wxString& extension)
{
    wxString folder;
    if (!SourceFolder(input, folder))
        return wxString(); // no folder can be made under an empty name
    return folder + wxFILE_SEP_PATH + extension;
}

wxString CTranscodeMulti::S_GetOutputPath(const wxString& folder, const wxString& input, const wxString& extension)
{
    if (folder.empty())
        return wxString();
    return folder + wxFILE_SEP_PATH + SourceName(input) + "." + extension;
}

wxString CTranscodeMulti::S_GetResultPath(const wxString& input, const Codec::SCodec& target)
{
    const wxString extension = S_GetTargetExtension(target);
    return S_GetOutputPath(S_GetSubFolder(input, extension), input, extension);
}

std::vector<int> CTranscodeMulti::S_FindSameResults(const wxArrayString& results)
{
    std::vector<int> same(results.GetCount(), -1);
    std::map<std::string, int> first;
    for (size_t i = 0; i < results.GetCount(); ++i) {
        if (results[i].empty())
            continue;
        const std::string name = FileSystem::Fix_GetResolvedName(results[i]);
        if (name.empty())
            continue;
        const auto found = first.emplace(name, static_cast<int>(i));
        if (!found.second)
            same[i] = found.first->second;
    }
    return same;
}

wxString CTranscodeMulti::S_GetSameResultText(const wxString& firstSource)
{
    return "Same result as '" + firstSource + "'";
}

ITranscode::EResult CTranscodeMulti::TranscodeAsync()
{
    if (m_busy)
        return EResult::eBusy;
    if (m_inputFiles.IsEmpty())
        return EResult::eFileError;

    // A batch started again plans and converts afresh.
    if (m_current)
        new CDelayedDelete<CTranscode>(m_current.release());
    m_outputFiles.Clear();
    m_sameResultText.clear();
    m_done = 0;

    const wxString extension = S_GetTargetExtension(m_parameters.targetCodec);
    for (const wxString& input : m_inputFiles) {
        wxString folder;
        if (m_outputMode == eOutputSubFolder) {
            folder = S_GetSubFolder(input, extension);
            if (!FileSystem::Fix_CreateDir(folder)) {
                m_client.OnTranscodeError(EResult::eFileError, "Unable to create folder '" + folder + "'");
                return EResult::eFileError;
            }
        } else {
            folder = GetTempDir();
            if (folder.empty()) {
                m_client.OnTranscodeError(EResult::eFileError, "Unable to create folder '" + folder + "'");
                return EResult::eFileError;
            }
        }
        m_outputFiles.Add(S_GetOutputPath(folder, input, extension));
    }
    // Planned once the folders exist, so that they resolve as they will.
    m_sameResults = S_FindSameResults(m_outputFiles);
    return TranscodeNextAsync();
}

ITranscode::EResult CTranscodeMulti::TranscodeNextAsync()
{
    const int same = m_done < m_sameResults.size() ? m_sameResults[m_done] : -1;
    if (same >= 0) {
        // Converting it would replace the result this batch has just written.
        m_sameResultText = S_GetSameResultText(m_inputFiles[static_cast<size_t>(same)]);
        return EResult::eFileError;
    }
    STranscodeAttributesFile parameters;
    parameters.transcodeInfo = m_parameters.transcodeInfo;
    parameters.targetCodec = m_parameters.targetCodec;
    parameters.sourcePath = m_inputFiles[m_done];
    parameters.targetPath = m_outputFiles[m_done];
    parameters.check = m_parameters.check;

    m_current = NewTranscode(parameters);
    if (!m_current)
        return EResult::eFileError;
    const ITranscode::EResult result = m_current->TranscodeAsync();
    if (result == EResult::eSuccess)
        m_busy = true;
    return result;
}

wxString CTranscodeMulti::GetErrorText(ITranscode::EResult result) const
{
    if (result == EResult::eFileError && !m_sameResultText.empty())
        return GetTranscodeErrorText(result, wxString()) + ": " + m_sameResultText;
    return m_current ? m_current->GetErrorText(result) : GetTranscodeErrorText(result, "Unknown");
}

void CTranscodeMulti::OnTranscodeCompleted(ITranscode::EResult result, const Codec::Util::SDetails& details)
{
    m_busy = false;
    if (result == EResult::eSuccess) {
        ++m_done;
        // The finished transcoder is still on the call stack: it goes later.
        new CDelayedDelete<CTranscode>(m_current.release());
        const unsigned count = static_cast<unsigned>(m_inputFiles.GetCount());
        m_client.OnTranscodeProgress(static_cast<unsigned>(m_done * 100.0 / count));
        if (m_done >= count) {
            m_client.OnTranscodeCompleted(EResult::eSuccess, details);
            return;
        }
        result = TranscodeNextAsync();
        if (result == EResult::eSuccess)
            return;
    }
    // The failed transcoder stays current, so that its detail can be read.
    m_client.OnTranscodeCompleted(result, details);
}

void CTranscodeMulti::OnTranscodeProgress(unsigned percent)
{
    const unsigned count = static_cast<unsigned>(m_inputFiles.GetCount());
    if (count == 0)
        return;
    const int base = static_cast<int>(m_done * 100.0 / count);
    const float width = static_cast<float>(100.0 / count);
    m_client.OnTranscodeProgress(static_cast<unsigned>(static_cast<float>(base) + width * percent / 100));
}

void CTranscodeMulti::OnTranscodeError(ITranscode::EResult result, const wxString& text)
{
    m_client.OnTranscodeError(result, text);
}

} // namespace Transcode
} // namespace Brask
