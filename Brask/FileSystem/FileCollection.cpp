#include "Brask/FileSystem/FileCollection.h"

#include "Brask/FileSystem/FileSystem.h"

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
    for (bool more = dir.GetFirst(&name, wxEmptyString, kind); more; more = dir.GetNext(&name))
        names.Add(name);
}

// Identity of a folder on disk, so that a link back to a folder being walked
// is not followed again (which would never end).
struct SFolderId {
    dev_t m_device;
    ino_t m_inode;
    bool operator==(const SFolderId& o) const { return m_device == o.m_device && m_inode == o.m_inode; }
};

bool GetFolderId(const wxString& folder, SFolderId& id)
{
    struct stat info;
    if (::stat(folder.fn_str(), &info) != 0)
        return false;
    id.m_device = info.st_dev;
    id.m_inode = info.st_ino;
    return true;
}

// Depth first: every sub-folder completely, in enumeration order, then the
// folder's own files. Appends full paths of files only.
void TraverseFolder(const wxString& folder, std::vector<SFolderId>& open, wxArrayString& files)
{
    SFolderId id{};
    const bool known = GetFolderId(folder, id);
    if (known) {
        for (const SFolderId& o : open)
            if (o == id)
                return;
        open.push_back(id);
    }

    wxArrayString subFolders;
    ListEntries(folder, wxDIR_DIRS, subFolders);
    for (const wxString& sub : subFolders)
        TraverseFolder(JoinPath(folder, sub), open, files);

    wxArrayString names;
    ListEntries(folder, wxDIR_FILES, names);
    for (const wxString& name : names)
        files.Add(JoinPath(folder, name));

    if (known)
        open.pop_back();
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
    for (const auto& file : other.m_files)
        Add(file->GetFullPath());
    return *this;
}

std::unique_ptr<CFileCollection> CFileCollection::S_Create(const wxArrayString& paths)
{
    auto collection = std::make_unique<CFileCollection>();
    for (const wxString& path : paths) {
        if (Fix_DoesDirExist(path))
            collection->AddFolder(CFolder(path), eSearchSubFolders);
        else if (Fix_DoesFileExist(path))
            collection->Add(path);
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
            std::vector<SFolderId> open;
            TraverseFolder(path, open, files);
        }
        Add(files);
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
    m_files.clear();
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
