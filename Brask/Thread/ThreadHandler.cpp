#include "Brask/Thread/ThreadHandler.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <system_error>
#include <thread>
#include <vector>

namespace Brask {
namespace Thread {

namespace {

// The processors, asked once: the library reads a system file for it, and a
// run makes handlers for every file and phase.
int ProcessorCount()
{
    static const int count = wxThread::GetCPUCount();
    return count;
}

} // namespace

// ---------------------------------------------------------------------------
// CThreadTracker: shared by a handler and the threads it started.

class CThreadTracker {
public:
    void Attach()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_working;
    }
    void WorkEnded()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_working;
        m_changed.notify_all();
    }
    bool HasWorking() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_working > 0;
    }
    void WaitWorkDone() const
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_working == 0; });
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    int m_working = 0; // started jobs not yet out of DoThreadedWork
};

// ---------------------------------------------------------------------------
// CWorkerPool: the process's worker threads, shared by every handler alive and
// by the leases of runs, and ended when the last of them goes. Jobs wait in
// one queue; a job that finds no idle worker gets a new one (up to
// kMaxPoolThreads), so it never waits behind another handler's jobs. A worker
// lets go of a job (its last touch of the object) before the handler may
// delete it.

class CWorkerPool {
public:
    // Handlers cap their own jobs at kMaxThreads; two runs may overlap.
    static constexpr size_t kMaxPoolThreads = 2 * kMaxThreads;

    // The pool of the process, made when none is alive.
    static std::shared_ptr<CWorkerPool> Acquire()
    {
        static std::mutex mutex;
        static std::weak_ptr<CWorkerPool> current;
        std::lock_guard<std::mutex> lock(mutex);
        std::shared_ptr<CWorkerPool> pool = current.lock();
        if (!pool) {
            pool = std::make_shared<CWorkerPool>();
            current = pool;
        }
        return pool;
    }

    ~CWorkerPool()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_work.notify_all();
        for (std::thread& thread : m_threads) {
            if (thread.joinable())
                thread.join();
        }
    }

    // False when no worker is idle and none can be made; the job does not run.
    bool Run(CThreadBase* job)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_idle <= m_queue.size()) {
                // Every idle worker is spoken for by a queued job.
                if (m_threads.size() >= kMaxPoolThreads)
                    return false;
                try {
                    m_threads.emplace_back(&CWorkerPool::Work, this);
                } catch (const std::system_error&) {
                    return false;
                }
            }
            m_queue.push_back(job);
        }
        m_work.notify_one();
        return true;
    }

    // Blocks until no worker holds the job; a job still queued is taken out
    // of the queue and never runs.
    void Release(const CThreadBase* job)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const auto queued = std::find(m_queue.begin(), m_queue.end(), job);
        if (queued != m_queue.end()) {
            m_queue.erase(queued);
            return;
        }
        m_released.wait(lock, [&] { return std::find(m_held.begin(), m_held.end(), job) == m_held.end(); });
    }

private:
    void Work()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            ++m_idle;
            m_work.wait(lock, [&] { return m_stop || !m_queue.empty(); });
            --m_idle;
            if (m_queue.empty())
                return; // stopped
            CThreadBase* job = m_queue.front();
            m_queue.pop_front();
            m_held.push_back(job);
            lock.unlock();
            job->RunJob();
            lock.lock();
            m_held.erase(std::find(m_held.begin(), m_held.end(), job));
            m_released.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_work;     // a job queued, or the pool stops
    std::condition_variable m_released; // a worker let go of a job
    std::deque<CThreadBase*> m_queue;
    std::vector<const CThreadBase*> m_held; // taken by a worker and not yet let go
    std::vector<std::thread> m_threads;
    size_t m_idle = 0;
    bool m_stop = false;
};

// ---------------------------------------------------------------------------
// CWorkerLease

CWorkerLease::CWorkerLease() : m_pool(CWorkerPool::Acquire()) {}

CWorkerLease::~CWorkerLease() = default;

// ---------------------------------------------------------------------------
// RunJobsOnWorkers

namespace {

// Takes the next job number until none is left.
void RunShare(std::atomic<size_t>& next, size_t count, const std::function<void(size_t)>& job)
{
    for (size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1))
        job(i);
}

// A helper's share, run by a worker of the pool; it posts to no handler.
class CHelperJob : public CThreadBase {
public:
    CHelperJob(std::atomic<size_t>& next, size_t count, const std::function<void(size_t)>& job)
        : m_next(next), m_count(count), m_job(job)
    {
    }

protected:
    EResult DoThreadedWork() override
    {
        RunShare(m_next, m_count, m_job);
        return EResult::eDone;
    }

private:
    std::atomic<size_t>& m_next;
    size_t m_count;
    const std::function<void(size_t)>& m_job;
};

} // namespace

void RunJobsOnWorkers(size_t count, const std::function<void(size_t index)>& job)
{
    std::atomic<size_t> next{0};
    std::vector<std::unique_ptr<CHelperJob>> helpers;
    std::shared_ptr<CWorkerPool> pool;
    const size_t processors = static_cast<size_t>(std::max(1, ProcessorCount()));
    const size_t wanted = count > 1 ? std::min(count - 1, processors - 1) : 0;
    if (wanted > 0)
        pool = CWorkerPool::Acquire();
    for (size_t i = 0; i < wanted; ++i) {
        auto helper = std::make_unique<CHelperJob>(next, count, job);
        if (!pool->Run(helper.get()))
            break; // the caller does the rest
        helpers.push_back(std::move(helper));
    }
    RunShare(next, count, job);
    for (const std::unique_ptr<CHelperJob>& helper : helpers)
        pool->Release(helper.get());
}

// ---------------------------------------------------------------------------
// CThreadBase

CThreadBase::CThreadBase() : wxThread(wxTHREAD_JOINABLE) {}

CThreadBase::~CThreadBase()
{
    MarkWorkEnded(); // a thread that never ran
}

void CThreadBase::Init(wxEvtHandler* target, unsigned id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_target = target;
    m_id = id;
}

void CThreadBase::Post_Started()
{
    CThreadEvent event(kEvtStarted, this);
    Post(event, nullptr);
}

void CThreadBase::Post_Progress(unsigned value)
{
    CThreadEvent event(kEvtProgress, this);
    event.SetInt(static_cast<int>(value));
    Post(event, nullptr);
}

void CThreadBase::Post_Message(const wxString& text)
{
    CThreadEvent event(kEvtMessage, this);
    Post(event, &text);
}

void CThreadBase::Post_Completed(EResult result)
{
    CThreadEvent event(kEvtCompleted, this);
    event.SetInt(static_cast<int>(result));
    Post(event, nullptr);
}

void CThreadBase::Post(CThreadEvent& event, const wxString* text)
{
    // The lock keeps the target alive for the post: the handler detaches its
    // threads under the same lock before it goes away.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_target)
        return;
    auto* copy = static_cast<CThreadEvent*>(event.Clone());
    if (text)
        copy->SetString(text->Clone()); // a buffer of its own, shared with no thread
    wxQueueEvent(m_target, copy);
}

wxThread::ExitCode CThreadBase::Entry()
{
    RunJob();
    return nullptr;
}

void CThreadBase::RunJob()
{
    Post_Started();
    EResult result = EResult::eFailed;
    try {
        result = DoThreadedWork() == EResult::eDone ? EResult::eDone : EResult::eFailed;
    } catch (...) {
        // An exception must not leave a thread; it is a failed job.
        result = EResult::eFailed;
    }
    // Before the completion is posted, so that whoever handles it sees the job
    // as no longer running.
    MarkWorkEnded();
    Post_Completed(result);
    // The handler deletes the object after handling the completion, once the
    // worker has let go of it.
}

wxThreadError CThreadBase::CreateSystemThread()
{
    return wxTHREAD_NO_ERROR; // the handler's worker runs the job
}

void CThreadBase::AttachTracker(std::shared_ptr<CThreadTracker> tracker)
{
    m_tracker = std::move(tracker);
    m_tracker->Attach();
}

void CThreadBase::MarkWorkEnded()
{
    if (m_workEnded)
        return;
    m_workEnded = true;
    if (m_tracker)
        m_tracker->WorkEnded();
}

void CThreadBase::DetachTarget()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_target = nullptr;
}

// ---------------------------------------------------------------------------
// CThreadHandler

CThreadHandler::CThreadHandler(EThreadCnt count, IThreadHandler& client)
    : m_client(client),
      m_maximum(S_GetMaximum(count, ProcessorCount())),
      m_tracker(std::make_shared<CThreadTracker>()),
      m_pool(CWorkerPool::Acquire())
{
    Bind(wxEVT_THREAD, &CThreadHandler::OnStarted, this, kEvtStarted);
    Bind(wxEVT_THREAD, &CThreadHandler::OnCompleted, this, kEvtCompleted);
}

CThreadHandler::~CThreadHandler()
{
    Dispose();
}

int CThreadHandler::S_GetMaximum(EThreadCnt count, int cpuCount)
{
    int maximum = count > 0 ? static_cast<int>(count) : cpuCount;
    if (maximum <= 0)
        maximum = 1; // the library cannot tell
    return std::min(maximum, kMaxThreads);
}

EResult CThreadHandler::Start(CThreadBase* thread)
{
    if (!thread)
        return EResult::eFailed;
    std::unique_ptr<CThreadBase> owned(thread);
    if (!CanStartThread())
        return EResult::eFailed;
    const int slot = FindSlot(nullptr);
    if (slot < 0)
        return EResult::eFailed;

    thread->Init(this, static_cast<unsigned>(slot));
    thread->AttachTracker(m_tracker);
    if (thread->CreateSystemThread() != wxTHREAD_NO_ERROR || !m_pool->Run(thread)) {
        thread->DetachTarget();
        return EResult::eFailed; // the job never ran: the object is ours to delete
    }
    m_slots[slot] = owned.release();
    ++m_running;
    return EResult::eDone;
}

void CThreadHandler::Cancel()
{
    m_cancelled = true;
    for (CThreadBase* thread : m_slots) {
        if (thread)
            thread->Cancel();
    }
}

void CThreadHandler::Dispose()
{
    m_cancelled = true;
    for (CThreadBase*& slot : m_slots) {
        CThreadBase* thread = slot;
        if (!thread)
            continue;
        slot = nullptr;
        --m_running;
        thread->DetachTarget();
        thread->Cancel();
        EndThread(thread); // waits for a job still at work
        delete thread;
    }
    // Events already queued name threads that are gone now.
    DeletePendingEvents();
}

void CThreadHandler::EndThread(const CThreadBase* thread)
{
    // Blocking: a yielding wait would dispatch events into this handler.
    m_pool->Release(thread);
}

bool CThreadHandler::HasRunningJobs() const
{
    return m_tracker->HasWorking();
}

void CThreadHandler::WaitForRunningJobs() const
{
    m_tracker->WaitWorkDone();
}

int CThreadHandler::FindSlot(const void* thread) const
{
    for (int i = 0; i < kMaxThreads; ++i) {
        if (m_slots[i] == thread)
            return i;
    }
    return -1;
}

void CThreadHandler::OnStarted(wxThreadEvent& /*event*/) {}

void CThreadHandler::OnCompleted(wxThreadEvent& event)
{
    auto* threadEvent = dynamic_cast<CThreadEvent*>(&event);
    if (!threadEvent)
        return;
    // Only a thread in a slot is known to be alive; the pointer is compared,
    // never followed, before that is established.
    const void* posted = threadEvent->GetClientData();
    const int slot = posted ? FindSlot(posted) : -1;
    if (slot < 0)
        return;
    CThreadBase* thread = m_slots[slot];
    const EResult result = event.GetInt() == static_cast<int>(EResult::eDone) ? EResult::eDone : EResult::eFailed;

    m_slots[slot] = nullptr;
    --m_running;
    // Its worker lets go of the job right after posting the completion; that
    // has to be over before the object may go.
    EndThread(thread);
    m_client.Thread_OnCompleted(result, *thread);
    delete thread;
    if (m_cancelled && m_running == 0)
        m_client.Thread_OnAllCancelled();
}

// ---------------------------------------------------------------------------
// CMultiThreadBase

CMultiThreadBase::CMultiThreadBase() = default;

CMultiThreadBase::~CMultiThreadBase()
{
    Dispose();
}

void CMultiThreadBase::Init(unsigned jobs, EThreadCnt count)
{
    Dispose();
    m_jobs = jobs;
    m_started = 0;
    m_completed = 0;
    m_error = false;
    m_abortCode = 0;
    m_state = ERunState::eIdle;
    m_handler = std::make_unique<CThreadHandler>(count, *this);
}

bool CMultiThreadBase::Start()
{
    if (!m_handler || m_state != ERunState::eIdle)
        return false;
    m_error = false;
    m_state = ERunState::eRunning;
    if (m_jobs == 0) {
        // Nothing to run: complete from the event loop, as a real run does.
        m_state = ERunState::eEmpty;
        m_clock.StartOnce(kCompleteDelay);
        return true;
    }
    while (StartNextThread()) {
    }
    if (m_error && m_started == 0) {
        // Not one worker runs: the caller reports the failure; no abort follows.
        m_clock.Stop();
        m_handler->Dispose();
        m_state = ERunState::eOver;
        return false;
    }
    return true;
}

bool CMultiThreadBase::StartNextThread()
{
    if (m_state != ERunState::eRunning || !m_handler)
        return false;
    if (m_started >= m_jobs || !m_handler->CanStartThread())
        return false;
    if (m_handler->Start(MultiThread_CreateThread(m_started)) != EResult::eDone) {
        m_error = true;
        Cancel(-1);
        return false;
    }
    ++m_started;
    return true;
}

void CMultiThreadBase::Cancel(int code)
{
    if (m_state == ERunState::eIdle || m_state == ERunState::eOver)
        return;
    m_abortCode = code;
    if (m_state == ERunState::eCancelling)
        return; // the deadline stays where the first cancel put it
    m_state = ERunState::eCancelling;
    m_handler->Cancel();
    m_clock.Stop();
    m_clock.StartOnce(m_handler->GetRunning() == 0 ? kAbortDelay : m_abortLimit);
}

void CMultiThreadBase::Dispose()
{
    m_clock.Stop();
    m_state = ERunState::eOver;
    m_handler.reset(); // waits for running jobs
}

bool CMultiThreadBase::HasRunningJobs() const
{
    return m_handler && m_handler->HasRunningJobs();
}

void CMultiThreadBase::WaitForRunningJobs() const
{
    if (m_handler)
        m_handler->WaitForRunningJobs();
}

int CMultiThreadBase::GetMaxThreads() const
{
    return m_handler ? m_handler->GetMaximum() : 0;
}

void CMultiThreadBase::Thread_OnCompleted(EResult result, CThreadBase& thread)
{
    if (m_state != ERunState::eRunning && m_state != ERunState::eCancelling)
        return; // a job that outlived the abort: the run has been reported
    ++m_completed;
    if (result != EResult::eDone) {
        MultiThread_OnError(thread);
        if (m_state == ERunState::eRunning)
            Cancel(-1);
        return;
    }
    MultiThread_OnCompleted(thread);
    if (m_state != ERunState::eRunning)
        return; // a cancelled run ends only through the abort
    if (m_completed < m_jobs) {
        StartNextThread();
    } else {
        m_state = ERunState::eOver;
        MultiThread_OnAllCompleted();
    }
}

void CMultiThreadBase::Thread_OnAllCancelled()
{
    if (m_state != ERunState::eCancelling || !m_clock.IsRunning())
        return;
    m_clock.Stop();
    m_clock.StartOnce(kAbortDelay);
}

void CMultiThreadBase::OnClock()
{
    const ERunState state = m_state;
    if (state == ERunState::eEmpty) {
        m_state = ERunState::eOver;
        MultiThread_OnAllCompleted();
    } else if (state == ERunState::eCancelling) {
        m_state = ERunState::eOver;
        MultiThread_Abort(m_abortCode);
    }
}

} // namespace Thread
} // namespace Brask
