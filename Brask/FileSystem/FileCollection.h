// File collection: turns the paths the user dropped into an ordered list of
// files. Dropped folders expand into the files below them (sub-folders depth
// first, in the platform's enumeration order, hidden entries skipped); system
// clutter files (._*, desktop.ini, Thumbs.db, .DS_Store) are filtered out
// whenever a folder is added. Nothing is sorted.
//
// Limits: the collection remembers every folder it has walked and every file
// it has taken (by device and inode) until it is cleared, so a folder reached
// again by another route (links between folders, in a loop or a lattice) is
// not walked again, and a file reached twice (dropped twice, dropped with its
// folder, or linked) is taken once, under the first path that reached it.
// Add appends as it is told, without these tests. A stop of the process
// (Brask/Thread/StopRequest.h) ends a walk early, with what it found so far.
//
// Also here: CFileExtension (case-insensitive extension compare), CFile (one
// parsed file name) and CFolder (one folder path). All paths are native.
// A collection belongs to one thread (the GUI thread); no locking.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include <wx/arrstr.h>
#include <wx/filename.h>
#include <wx/string.h>

namespace Brask {
namespace FileSystem {

// An extension without the leading dot, stored unchanged; compared whole and
// without regard to case.
class CFileExtension {
public:
    CFileExtension() = default;
    CFileExtension(const wxString& extension) : m_extension(extension) {}
    CFileExtension(const char* extension) : m_extension(extension ? extension : "") {}

    bool operator==(const CFileExtension& other) const;
    bool operator!=(const CFileExtension& other) const { return !(*this == other); }

    const wxString& GetString() const { return m_extension; }
    // "*", standing for every extension; the comparison does not treat it specially.
    static CFileExtension S_GetAllExtensions();

private:
    wxString m_extension;
};

// One file, by its parsed native path.
class CFile {
public:
    // GetSizeBytes when the size cannot be read (the value of wxInvalidSize).
    static constexpr uint64_t s_kInvalidSize = ~uint64_t(0);

    CFile() = default;
    explicit CFile(const wxString& path);
    virtual ~CFile() = default;
    CFile(const CFile&) = default;
    CFile& operator=(const CFile&) = default;

    // Deletes the file from disk; true on success.
    virtual bool Remove();

    wxString GetFullPath() const { return m_name.GetFullPath(); }
    wxString GetFullName() const { return m_name.GetFullName(); }
    wxString GetName() const { return m_name.GetName(); }
    CFileExtension GetExtension() const { return CFileExtension(m_name.GetExt()); }
    uint64_t GetSizeBytes() const;
    bool DoesExist() const;

private:
    wxFileName m_name;
};

// One folder, by its path string (kept unchanged).
class CFolder {
public:
    CFolder() = default;
    CFolder(const wxString& path) : m_path(path) {}
    CFolder(const char* path) : m_path(path ? path : "") {}

    const wxString& GetFullPath() const { return m_path; }
    bool DoesExist() const;
    // Creates the folder (and missing parents below the top level); true on success.
    bool Create() const;

private:
    wxString m_path;
};

// How AddFolder descends; any value other than eTopFolderOnly searches sub-folders.
enum ESubFolderSearch : int {
    eSearchSubFolders = 0,
    eTopFolderOnly = 1,
};

class CFileCollection {
public:
    // A position in a collection. Take End() again after the collection changes.
    class CIterator {
    public:
        CIterator(const CFileCollection& collection, unsigned pos) : m_collection(&collection), m_pos(pos) {}

        bool operator==(const CIterator& other) const { return m_pos == other.m_pos; }
        bool operator!=(const CIterator& other) const { return m_pos != other.m_pos; }
        CIterator& operator++()
        {
            ++m_pos;
            return *this;
        }
        // The file at the position; std::out_of_range at or past the end.
        const CFile& operator*() const { return m_collection->Get(m_pos); }
        const CFile* operator->() const { return &m_collection->Get(m_pos); }
        unsigned GetPos() const { return m_pos; }

    private:
        const CFileCollection* m_collection;
        unsigned m_pos;
    };

    CFileCollection() = default;
    virtual ~CFileCollection() = default;
    // Deep copies through the full paths; both flags are copied.
    CFileCollection(const CFileCollection& other);
    CFileCollection& operator=(const CFileCollection& other);

    // Existing folders are searched with their sub-folders, existing files are
    // added as they are (each file once), other paths are skipped.
    static std::unique_ptr<CFileCollection> S_Create(const wxArrayString& paths);

    // Adds every file of the folder (see ESubFolderSearch) that the collection
    // has not taken yet, then filters the whole collection. Sets the folder
    // flag even when nothing is found.
    void AddFolder(const CFolder& folder, ESubFolderSearch search);
    // Appends without any existence or duplicate test.
    void Add(const wxString& path);
    void Add(const CFile& file);
    void Add(const wxArrayString& paths);
    // Clear, both flags false, then Add.
    void Assign(const wxArrayString& paths);
    // Drops the system clutter files from the whole collection.
    void Filter();

    // Exact, case-sensitive comparison of the full paths.
    bool Contains(const CFile& file) const;
    void GetFileNames(wxArrayString& names) const;
    // The folder all files share, with a trailing separator; empty for no files.
    wxFileName GetCommonFolder() const;

    unsigned GetCnt() const { return static_cast<unsigned>(m_files.size()); }
    // std::out_of_range at or past the end.
    const CFile& Get(unsigned index) const;
    // Drops the file at the iterator, which then designates the next file.
    // std::out_of_range at or past the end.
    void Remove(CIterator& it);
    // Drops all files and forgets the folders walked; the flags stay.
    void Clear();

    CIterator Begin() const { return CIterator(*this, 0); }
    CIterator End() const { return CIterator(*this, GetCnt()); }

    bool IsFolder() const { return m_folder; }
    void SetFolder(bool folder) { m_folder = folder; }
    // Carried and copied only; nothing sets it on its own.
    bool IsZip() const { return m_zip; }
    void SetZip(bool zip) { m_zip = zip; }
    void Init()
    {
        m_folder = false;
        m_zip = false;
    }

private:
    // A file or folder on disk: device and inode.
    using TNodeId = std::pair<uint64_t, uint64_t>;

    // Adds the path unless the file it names has been taken already.
    void AddOnce(const wxString& path);
    // Depth first: every sub-folder completely, in enumeration order, then the
    // folder's own files; a folder walked before is not walked again.
    void Traverse(const wxString& folder, wxArrayString& files);

    std::vector<std::unique_ptr<CFile>> m_files;
    bool m_folder = false;
    bool m_zip = false;
    std::set<TNodeId> m_walkedFolders;
    std::set<TNodeId> m_takenFiles;
};

} // namespace FileSystem
} // namespace Brask
