#include "Brask/Transcode/ResultPlan.h"

#include "Brask/FileSystem/FileSystem.h"
#include "Brask/Transcode/Transcode.h"

#include <wx/filefn.h>

#include <algorithm>
#include <map>
#include <string>

namespace Brask {
namespace Transcode {

namespace {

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

CResultPlan::CResultPlan(const wxArrayString& sources, const Codec::SCodec& target, const wxString& folder)
{
    const wxString extension = S_GetTargetExtension(target);
    for (const wxString& source : sources) {
        SItem item;
        item.source = source;
        item.folder = folder.empty() ? S_GetSubFolder(source, extension) : folder;
        item.target = S_GetOutputPath(item.folder, source, extension);
        m_targets.Add(item.target);
        m_items.push_back(item);
    }
    // A missing folder resolves under its resolved parent, as it will once made.
    const std::vector<int> same = S_FindSameResults(m_targets);
    for (size_t i = 0; i < m_items.size(); ++i)
        m_items[i].same = same[i];
}

wxString CResultPlan::GetSameResultText(unsigned index) const
{
    const int same = m_items[index].same;
    if (same < 0)
        return wxString();
    return GetTranscodeErrorText(ITranscode::EResult::eFileError, wxString()) + ": " +
        S_GetSameResultText(m_items[static_cast<size_t>(same)].source);
}

int CResultPlan::MakeFolders()
{
    int first = -1;
    for (size_t i = 0; i < m_items.size(); ++i) {
        SItem& item = m_items[i];
        item.folderError.clear();
        if (item.same >= 0)
            continue; // never converted
        const bool existed = !item.folder.empty() && FileSystem::Fix_DoesDirExist(item.folder);
        if (!existed && (item.folder.empty() || !FileSystem::Fix_CreateDir(item.folder))) {
            item.folderError = "Unable to create folder '" + item.folder + "'";
            if (first < 0)
                first = static_cast<int>(i);
            continue;
        }
        if (!existed && std::find(m_made.begin(), m_made.end(), item.folder) == m_made.end())
            m_made.push_back(item.folder);
    }
    return first;
}

void CResultPlan::RemoveEmptyFolders()
{
    // rmdir removes only an empty folder: one that holds anything stays.
    for (auto it = m_made.rbegin(); it != m_made.rend(); ++it)
        FileSystem::Fix_RemoveDir(*it);
    m_made.clear();
}

wxString CResultPlan::S_GetTargetExtension(const Codec::SCodec& target)
{
    return target.GetFormat() == Pexa::VektSmp::kFormat3 ? "vsmp3" : "vsmp";
}

wxString CResultPlan::S_GetSubFolder(const wxString& input, const wxString& extension)
{
    wxString folder;
    if (!SourceFolder(input, folder))
        return wxString(); // no folder can be made under an empty name
    return folder + wxFILE_SEP_PATH + extension;
}

wxString CResultPlan::S_GetOutputPath(const wxString& folder, const wxString& input, const wxString& extension)
{
    if (folder.empty())
        return wxString();
    return folder + wxFILE_SEP_PATH + SourceName(input) + "." + extension;
}

std::vector<int> CResultPlan::S_FindSameResults(const wxArrayString& results)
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

wxString CResultPlan::S_GetSameResultText(const wxString& firstSource)
{
    return "Same result as '" + firstSource + "'";
}

} // namespace Transcode
} // namespace Brask
