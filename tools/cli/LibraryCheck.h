// The check behind `vektora-cli test`: is a sample file sound? A file is read
// through its container with the check values verified, and every section
// and every stroke is decoded. A source (.vsmp) is then put through the rest
// of a conversion as well, in memory: encoded for format 3 and the result
// decoded again and compared, so that a file is reported with exactly the
// text `convert` would give it ("Decode error: ...", "Encode error: ...",
// "Verify error: ..."). Nothing is written.
//
// Threads: files are checked on worker threads, several at once (each read,
// encode and decode has codec state of its own); results are handed to the
// calling thread in the order of the files.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <wx/string.h>

namespace VektoraCli {

// Empty when the file is sound; otherwise the text a conversion reports.
// `convertible`: the file is a source `convert` takes (extension vsmp).
wxString CheckSampleFile(const wxString& path, bool convertible);

struct SCheckedFile {
    unsigned index = 0;
    wxString path;
    wxString text; // empty: sound
};

class CParallelCheck {
public:
    // The files to check; each convertible when its extension is vsmp.
    // threads: at least 1.
    CParallelCheck(const std::vector<wxString>& files, unsigned threads);
    // Stops taking files and waits for the workers.
    ~CParallelCheck();
    CParallelCheck(const CParallelCheck&) = delete;
    CParallelCheck& operator=(const CParallelCheck&) = delete;

    // Waits up to `timeout` for the next result in file order. True with it;
    // false when none came in time or none will come (see Finished).
    bool Next(SCheckedFile& out, std::chrono::milliseconds timeout);
    // Every result has been handed over, or Stop came and the files started
    // before it have been.
    bool Finished() const;
    // No file is started after this; files under way are finished.
    void Stop();
    // The first file not handed over yet (for a progress display).
    wxString Current() const;

private:
    void Work();

    std::vector<wxString> m_files;
    std::vector<wxString> m_results; // texts, by file
    std::vector<bool> m_ready;
    // Under m_lock:
    size_t m_handed = 0; // results handed over, in file order
    size_t m_taken = 0;  // files a worker has started
    bool m_stop = false;
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::thread> m_workers;
};

} // namespace VektoraCli
