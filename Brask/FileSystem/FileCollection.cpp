#include "Brask/FileSystem/FileCollection.h"

#include "Brask/FileSystem/FileSystem.h"
#include "Brask/Thread/StopRequest.h"

#include <stdexcept>
#include <utility>

#include <sys/stat.h>

#include <wx/dir.h>
#include <wx/log.h>

namespace Brask {
namespace FileSystem {

// ---------------------------------------------------------------------------
// CFileExtension, CFile, CFolder

bool CFileExtension::operator==(const CFileExtension& other) const
{
    return m_extension.CmpNoCase(other.m_extension) == 0;
}

CFileExtension CFileExtension::S_GetAllExtensions()
{
    return CFileExtension("*");
}

CFile::CFile(const wxString& path) : m_name(path, wxPATH_NATIVE) {}

bool CFile::Remove()
{
    return Fix_RemoveFile(GetFullPath());
}

uint64_t CFile::GetSizeBytes() const
{
    wxLogNull noLog; // a missing file is answered by the marker, not a log line
    const wxULongLong size = m_name.GetSize();
    return size == wxInvalidSize ? s_kInvalidSize : static_cast<uint64_t>(size.GetValue());
}

bool CFile::DoesExist() const
{
    return Fix_DoesFileExist(GetFullPath());
}

bool CFolder::DoesExist() const
{
    return Fix_DoesDirExist(m_path);
}

bool CFolder::Create() const
{
    return Fix_CreateDir(m_path);
}

// ---------------------------------------------------------------------------
// Folder enumeration

namespace {

wxUniChar Separator()
{
    return wxFileName::GetPathSeparator();
}

// The folder path, one separator, the entry name (a trailing separator of the
// folder path is not doubled).
wxString JoinPath(const wxString& folder, const wxString& name)
{
    wxString path = folder;
    while (path.length() > 1 && path.Last() == Separator())
        path.RemoveLast();
    if (path.empty() || path.Last() != Separator())
        path += Separator();
    return path + name;
}

// Appends the names of the folder's entries of one kind (wxDIR_FILES or
// wxDIR_DIRS) in enumeration order. Without wxDIR_HIDDEN the platform skips
// hidden entries (names beginning with '.', and those it marks invisible);
// "." and ".." are never listed. An empty name pattern matches every name.
void ListEntries(const wxString& folder, int kind, wxArrayString& names)
{
    wxLogNull noLog; // a folder that cannot be opened is skipped quietly
    wxDir dir;
    if (!dir.Open(folder))
        return;
    wxString name;
    for (bool more = dir.GetFirst(&name, wxEmptyString, kind); more && !Thread::IsStopRequested();
         more = dir.GetNext(&name))
        names.Add(name);
}

// Device and inode of what the path leads to (links followed); false when it
// cannot be read.
bool GetNodeId(const wxString& path, std::pair<uint64_t, uint64_t>& id)
{
    struct stat info;
    if (::stat(path.fn_str(), &info) != 0)
        return false;
    id = {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
    return true;
}

bool IsClutter(const wxString& fullName)
{
    return fullName.StartsWith("._") || fullName.CmpNoCase("desktop.ini") == 0 ||
        fullName.CmpNoCase("Thumbs.db") == 0 || fullName.CmpNoCase(".DS_Store") == 0;
}

} // namespace

// ---------------------------------------------------------------------------
// CFileCollection

CFileCollection::CFileCollection(const CFileCollection& other)
{
    *this = other;
}

CFileCollection& CFileCollection::operator=(const CFileCollection& other)
{
    if (this == &other)
        return *this;
    m_files.clear();
    m_folder = other.m_folder;
    m_zip = other.m_zip;
    m_walkedFolders = other.m_walkedFolders;
    m_takenFiles = other.m_takenFiles;
    for (const auto& file : other.m_files)
        Add(file->GetFullPath());
    return *this;
}

void CFileCollection::Clear()
{
    m_files.clear();
    m_walkedFolders.clear();
    m_takenFiles.clear();
}

void CFileCollection::AddOnce(const wxString& path)
{
    TNodeId id;
    // A file that cannot be identified is taken as it is.
    if (GetNodeId(path, id) && !m_takenFiles.insert(id).second)
        return;
    Add(path);
}

void CFileCollection::Traverse(const wxString& folder, wxArrayString& files)
{
    // Remembered for the collection's whole life, not only along the current
    // route: folders linked to each other in a lattice would otherwise be
    // walked once per route, a number that grows exponentially with depth.
    TNodeId id;
    if (GetNodeId(folder, id) && !m_walkedFolders.insert(id).second)
        return;
    // A stop of the process leaves the rest of the walk; the caller sees the
    // request and discards what was collected.
    if (Thread::IsStopRequested())
        return;

    wxArrayString subFolders;
    ListEntries(folder, wxDIR_DIRS, subFolders);
    for (const wxString& sub : subFolders)
        Traverse(JoinPath(folder, sub), files);

    wxArrayString names;
    ListEntries(folder, wxDIR_FILES, names);
    for (const wxString& name : names)
        files.Add(JoinPath(folder, name));
}

std::unique_ptr<CFileCollection> CFileCollection::S_Create(const wxArrayString& paths)
{
    auto collection = std::make_unique<CFileCollection>();
    for (const wxString& dropped : paths) {
        if (Thread::IsStopRequested())
            break;
        // A path whose text names the file only after the name conversion is
        // taken under the name that exists, which is then the one opened.
        const wxString path = Fix_GetExistingName(dropped);
        if (Fix_DoesDirExist(path))
            collection->AddFolder(CFolder(path), eSearchSubFolders);
        else if (Fix_DoesFileExist(path))
            collection->AddOnce(path);
    }
    return collection;
}

void CFileCollection::AddFolder(const CFolder& folder, ESubFolderSearch search)
{
    m_folder = true;
    const wxString& path = folder.GetFullPath();
    // A path that is no folder contributes nothing (it is not taken as a file).
    if (Fix_DoesDirExist(path)) {
        wxArrayString files;
        if (search == eTopFolderOnly) {
            wxArrayString names;
            ListEntries(path, wxDIR_FILES, names);
            for (const wxString& name : names)
                files.Add(JoinPath(path, name));
        } else {
            Traverse(path, files);
        }
        for (const wxString& file : files)
            AddOnce(file);
    }
    Filter();
}

void CFileCollection::Add(const wxString& path)
{
    m_files.push_back(std::make_unique<CFile>(path));
}

void CFileCollection::Add(const CFile& file)
{
    Add(file.GetFullPath());
}

void CFileCollection::Add(const wxArrayString& paths)
{
    for (const wxString& path : paths)
        Add(path);
}

void CFileCollection::Assign(const wxArrayString& paths)
{
    Clear();
    Init();
    Add(paths);
}

void CFileCollection::Filter()
{
    for (size_t i = 0; i < m_files.size();) {
        if (IsClutter(m_files[i]->GetFullName()))
            m_files.erase(m_files.begin() + static_cast<std::ptrdiff_t>(i)); // the next file moves here
        else
            ++i;
    }
}

bool CFileCollection::Contains(const CFile& file) const
{
    const wxString path = file.GetFullPath();
    for (const auto& f : m_files)
        if (f->GetFullPath() == path)
            return true;
    return false;
}

void CFileCollection::GetFileNames(wxArrayString& names) const
{
    names.Clear();
    for (const auto& f : m_files)
        names.Add(f->GetFullPath());
}

wxFileName CFileCollection::GetCommonFolder() const
{
    if (m_files.empty())
        return wxFileName();

    wxArrayString paths;
    GetFileNames(paths);
    const wxString& first = paths[0];
    size_t common = first.length();
    for (size_t i = 1; i < paths.size(); ++i) {
        const wxString& other = paths[i];
        size_t j = 0;
        while (j < common && j < other.length() && other[j] == first[j])
            ++j;
        common = j;
    }

    size_t separators = 0;
    for (size_t i = 0; i < common; ++i)
        if (wxFileName::IsPathSeparator(first[i]))
            ++separators;

    const wxArrayString dirs = wxFileName(first, wxPATH_NATIVE).GetDirs();
    wxString folder(Separator());
    for (size_t i = 0; i + 1 < separators && i < dirs.size(); ++i)
        folder += dirs[i] + Separator();
    return wxFileName(folder, wxPATH_NATIVE);
}

const CFile& CFileCollection::Get(unsigned index) const
{
    if (index >= m_files.size())
        throw std::out_of_range("CFileCollection: file index past the end");
    return *m_files[index];
}

void CFileCollection::Remove(CIterator& it)
{
    const unsigned pos = it.GetPos();
    if (pos >= m_files.size())
        throw std::out_of_range("CFileCollection: remove past the end");
    m_files.erase(m_files.begin() + static_cast<std::ptrdiff_t>(pos));
}

} // namespace FileSystem
} // namespace Brask
