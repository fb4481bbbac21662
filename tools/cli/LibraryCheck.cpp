/*
 * Checks sample files. CheckSampleFile decodes one file and, for sources, also runs the conversion
 * check; CParallelCheck runs it on a pool of workers. Workers claim the next unstarted index under
 * one mutex, store their text in that file's slot and signal a condition variable. Next hands
 * results to the caller strictly in file order, waiting on that variable. After Stop no more files
 * are claimed, and Next and Finished then consider only the files already started.
 */
#include "cli/LibraryCheck.h"

#include <exception>

#include <wx/filename.h>
#include <wx/strconv.h>

#include "Brask/FileSystem/FileCollection.h"
#include "Brask/Transcode/Transcode.h"
#include "cli/CodecAccess.h"

namespace VektoraCli {

wxString CheckSampleFile(const wxString& path, bool convertible)
{
    SDecodedInstrument source;
    wxString error;
    if (!ReadInstrument(path, source, error))
        return Brask::Transcode::GetTranscodeErrorText(Brask::Transcode::ITranscode::EResult::eDecodeError, error);
    return convertible ? CheckConversion(source) : wxString();
}

namespace {

// The widget library makes its global text converters on first use, without
// a lock: they are made here, before the workers reach them.
void MakeTextConverters()
{
    wxConvLibc.GetMBNulLen();
    wxConvISO8859_1.GetMBNulLen();
    wxConvUTF8.GetMBNulLen();
    wxConvWhateverWorks.GetMBNulLen();
    wxConvLocal.GetMBNulLen();
}

} // namespace

CParallelCheck::CParallelCheck(const std::vector<wxString>& files, unsigned threads)
    : m_files(files), m_results(files.size()), m_ready(files.size(), false)
{
    MakeTextConverters();
    // There is at most one worker per file and at least one worker: 8 threads for 3 files start 3
    // workers, and an empty list still starts one, which finds nothing and returns.
    const size_t count = std::min<size_t>(std::max(threads, 1u), std::max<size_t>(files.size(), 1));
    for (size_t i = 0; i < count; ++i)
        m_workers.emplace_back([this] { Work(); });
}

CParallelCheck::~CParallelCheck()
{
    Stop();
    for (std::thread& t : m_workers)
        t.join();
}

void CParallelCheck::Stop()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stop = true;
    }
    m_changed.notify_all();
}

bool CParallelCheck::Finished() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Results are handed in file order, so after a stop everything is done once the handed count
    // reaches the taken count.
    return m_handed == m_files.size() || (m_stop && m_handed >= m_taken);
}

void CParallelCheck::Work()
{
    const Brask::FileSystem::CFileExtension source("vsmp");
    for (;;) {
        size_t i;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            if (m_stop || m_taken >= m_files.size())
                return;
            // The index is claimed under the lock, so each file goes to exactly one worker.
            i = m_taken++;
        }
        const wxString& path = m_files[i];
        const bool convertible = Brask::FileSystem::CFileExtension(wxFileName(path).GetExt()) == source;
        wxString text;
        try {
            text = CheckSampleFile(path, convertible);
        } catch (const std::exception& e) {
            // An exception becomes that file's result text, so the worker carries on and every
            // started index still gets a result for Next.
            text = wxString("Decode error: ") + e.what();
        }
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_results[i] = text;
            m_ready[i] = true;
        }
        m_changed.notify_all();
    }
}

bool CParallelCheck::Next(SCheckedFile& out, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> hold(m_lock);
    if (m_handed >= m_files.size())
        return false;
    // After a stop, files never started will not come.
    const auto ready = [&] { return m_ready[m_handed] || (m_stop && m_handed >= m_taken); };
    // wait_for returns false on timeout. After a stop the predicate can also hold while the slot
    // is still empty, which is the second case that returns false.
    if (!m_changed.wait_for(hold, timeout, ready) || !m_ready[m_handed])
        return false;
    out.index = static_cast<unsigned>(m_handed);
    out.path = m_files[m_handed];
    out.text = m_results[m_handed];
    ++m_handed;
    return true;
}

wxString CParallelCheck::Current() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_handed < m_files.size() ? m_files[m_handed] : wxString();
}

} // namespace VektoraCli
