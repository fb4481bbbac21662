// A part file: a new file beside a target path that holds a result while it is
// written, and replaces the target only once it is complete. The file is made
// exclusively (O_EXCL: it never replaces, and never follows, anything) under a
// unique hidden name in the target's folder (".<name>.<six characters>"), with
// the permissions a new file gets by default, and is never opened by name
// again: every later step goes through the descriptor it was made with - the
// writer's stream, reading it back, the sync - and before the rename the name
// must still hold this very file. So nobody can slip a symbolic link or
// another file in between. Like every other open, the part file is made, and
// later renamed or removed, under the exact bytes of the target's folder and
// name.
//
// Every part file still open is listed in a registry of the process, so that
// a signal handler about to end the process at once can remove them all.
//
// Threads: a part file belongs to one thread at a time; the registry takes
// part files of any thread.
#pragma once

#include <cstdio>

#include <wx/string.h>

namespace Brask {
namespace FileSystem {

class CPartFile {
public:
    // Makes the file beside targetPath; IsOpen() tells whether that worked
    // (the folder may not take a new file).
    explicit CPartFile(const wxString& targetPath);
    // Discards the file unless it has been committed.
    ~CPartFile();
    CPartFile(const CPartFile&) = delete;
    CPartFile& operator=(const CPartFile&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    // The file's name; empty when it could not be made.
    const wxString& GetPath() const { return m_path; }
    const wxString& GetTargetPath() const { return m_targetPath; }

    // A stdio stream for reading and writing, on a duplicate of the
    // descriptor, at the start of the file; the caller closes it. Null when
    // the file is not open.
    FILE* OpenForWriting() const;
    // A stdio stream for reading, on a duplicate of the descriptor, at the
    // start of the file; the caller closes it. Null when the file is not open.
    FILE* OpenForReading() const;
    // Puts the file's bytes on the disk, so that a crash or power loss just
    // after the rename cannot leave an empty or partial file in place of the
    // earlier target. A file system that cannot sync (EINVAL, EROFS) is taken
    // as it is.
    bool Sync() const;
    // Renames the file over the target (replacing it atomically) when the part
    // file's name still holds this file, and closes it. True when the target
    // now holds it; otherwise the file is discarded.
    bool Commit();
    // Closes the file and removes it, when its name still holds it.
    void Discard();
    // The system's error number of the last step that failed (making the
    // file, the sync, the rename); 0 when none did or none was told.
    int GetSystemError() const { return m_systemError; }

    // Removes every part file of the process that is still open, by name,
    // for a signal handler that ends the process next (_exit): it only calls
    // unlink, which is async-signal-safe, and takes no lock. Up to 64 part
    // files at once are listed; beyond that a part file is not.
    static void S_RemoveAllFromSignalHandler() noexcept;

private:
    // Whether the name still holds the file made (same device and inode).
    bool NameHoldsFile() const;
    void CloseDescriptor();

    wxString m_targetPath;
    wxString m_path;
    int m_fd = -1;
    mutable int m_systemError = 0; // a sync, which changes nothing else, may set it
    int m_slot = -1;               // in the registry; -1 when not listed
};

} // namespace FileSystem
} // namespace Brask
