// Worker-thread framework: runs a list of independent jobs (one per stroke) on
// worker threads while the GUI thread stays free.
//
//   CThreadBase       one job, run on a worker thread; reports by posting events
//   CThreadHandler    the bounded set of running jobs; receives their events
//   CMultiThreadBase  the job runner the decode and encode drivers derive from
//
// Threads: everything but CThreadBase::Entry / DoThreadedWork runs on the GUI
// thread (the thread that runs the event loop): creating and starting workers,
// handling their events, every call-back. A worker touches only its own job
// data and posts events with wxQueueEvent; it never calls back directly.
//
// Events: wxThreadEvent (the library's cross-thread event type; wxBase has no
// command events) with the identifiers 201 started, 202 progress (GetInt),
// 203 message (GetString), 204 completed (GetInt = EResult). The posting thread
// object travels as the event's client data. Each post queues its own deep
// clone, so no string buffer is shared between threads.
//
// How a run of CMultiThreadBase ends - exactly one of these call-backs follows
// a Start() that returned true, always from the event loop after Start() has
// returned, never from inside Start():
//   MultiThread_OnAllCompleted()   every job succeeded. A run of zero jobs
//                                  completes this way too, from a 1 ms timer.
//   MultiThread_Abort(code)        the run was cancelled (a job failed, a worker
//                                  could not be started (code -1), or Cancel was
//                                  called). It comes 50 ms after the last running
//                                  job has ended, at the latest 5,000 ms after
//                                  the first Cancel.
// Start() returns false only when not a single worker could be started: then
// nothing runs, no call-back follows (IsError() is true) and the caller reports
// the failure itself. A worker that fails to start later (beside running jobs,
// or when a completion starts the next job) cancels the run with -1 and is
// reported through MultiThread_Abort only.
//
// Lifetime of job data (what DoThreadedWork uses):
//   - HasRunningJobs() tells whether some job is still inside DoThreadedWork.
//     In MultiThread_OnAllCompleted it is false, and in MultiThread_Abort too
//     unless the 5 s limit has passed.
//   - WaitForRunningJobs() blocks until every started job has left
//     DoThreadedWork. Call it before freeing anything a job may still use, e.g.
//     first thing in MultiThread_Abort before releasing job data.
//   - Dispose() and the destructor cancel the run without call-backs, wait for
//     the running jobs and for every worker thread to end. A derived class that
//     owns job data calls CMultiThreadBase::Dispose() first in its destructor
//     (its members die before the base destructor runs); whatever the owner of
//     the runner frees after deleting it is safe without further steps.
//   - Completions that arrive after the abort are absorbed: no call-back is
//     made for them.
//   - The handler owns the job objects (CThreadBase); the worker threads are
//     the process's, shared by the handlers alive at a time and kept by
//     CWorkerLease, so that a run of many short jobs does not pay a system
//     thread per job, file or phase. The handler waits until the worker has
//     let go of a job (a job no worker has taken yet never runs), then
//     deletes it on the GUI thread once its completion has been handled (or
//     in Dispose). A job object's destructor therefore runs on the GUI
//     thread, and no worker outlives the last handler and lease. After an
//     abort at the limit the late job is deleted when its completion
//     arrives, possibly after the job data is gone: a job's destructor must
//     not touch job data.
// Never delete, Init or Dispose a runner inside its own call-backs; delete it
// from a later event (for example a one-shot timer). The runner owns the timer
// that times its abort and the completion of an empty run.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

#include <wx/event.h>
#include <wx/string.h>
#include <wx/thread.h>
#include <wx/timer.h>

namespace Brask {
namespace Thread {

// The outcome of one job. Any other value a job returns counts as failed.
enum class EResult : int {
    eDone = 0,
    eFailed = 2,
};

// The number of threads a handler may run at once: 0 = one per processor; a
// positive value = that many. Either is capped at kMaxThreads.
enum EThreadCnt : int {
    eThreadCntPerCPU = 0,
};

constexpr int kMaxThreads = 16;

// Event identifiers of the worker's posts.
constexpr int kEvtStarted = 201;
constexpr int kEvtProgress = 202;
constexpr int kEvtMessage = 203;
constexpr int kEvtCompleted = 204;

class CThreadBase;
class CThreadTracker; // counts a handler's jobs still at work
class CWorkerPool;    // the process's worker threads

// Keeps the process's worker threads alive while it exists. The handlers alive
// at a time share one set of workers, which ends with the last of them; a run
// of many files holds a lease, so that the short-lived handlers of its files
// and phases reuse the same threads instead of making new ones each time.
class CWorkerLease {
public:
    CWorkerLease();
    ~CWorkerLease();
    CWorkerLease(const CWorkerLease&) = delete;
    CWorkerLease& operator=(const CWorkerLease&) = delete;

private:
    std::shared_ptr<CWorkerPool> m_pool;
};

// Runs job (0) to job (count - 1), each once, on the calling thread and on
// idle workers of the process's pool (at most one per further processor), and
// returns when all have returned: for work that a step on the GUI thread must
// finish before it goes on, such as checking a result. A helper that no
// worker has taken by the time the caller has run out of jobs never runs. The
// jobs must not throw.
void RunJobsOnWorkers(size_t count, const std::function<void(size_t index)>& job);

// A wxThreadEvent that also carries client data: the posting thread object.
class CThreadEvent : public wxThreadEvent {
public:
    CThreadEvent(int id, void* clientData) : wxThreadEvent(wxEVT_THREAD, id), m_clientData(clientData) {}

    void* GetClientData() const { return m_clientData; }
    // The base copy deep-copies the string.
    wxEvent* Clone() const override { return new CThreadEvent(*this); }

private:
    void* m_clientData;
};

// The receiver of a handler's completions; never deleted through this interface.
class IThreadHandler {
public:
    virtual void Thread_OnCompleted(EResult result, CThreadBase& thread) = 0;
    virtual void Thread_OnAllCancelled() = 0;

protected:
    ~IThreadHandler() = default;
};

// One job for a worker thread. Create it with new and hand it to
// CThreadHandler::Start, which owns it from then on, runs it on one of its
// worker threads and deletes it once its completion has been handled, so the
// object stays valid while that event waits in the queue. (It derives from
// wxThread for the interface its jobs were written against; the handler's
// workers run it, no system thread of its own is made.)
class CThreadBase : public wxThread {
public:
    CThreadBase();
    ~CThreadBase() override;

    void Init(wxEvtHandler* target, unsigned id);
    unsigned GetID() const { return m_id; }

    // Marks the thread; a job may read IsCancelled to stop early.
    void Cancel() { m_cancelled = true; }
    bool IsCancelled() const { return m_cancelled; }

    // Safe from any thread; dropped when the thread has no event target.
    void Post_Started();
    void Post_Progress(unsigned value);
    void Post_Message(const wxString& text);
    void Post_Completed(EResult result);

protected:
    ExitCode Entry() override;
    virtual EResult DoThreadedWork() = 0;

    // Whether the job may have a worker thread: wxTHREAD_NO_ERROR, or an error,
    // in which case the job does not run. Overridden in tests to simulate a
    // thread that cannot be started.
    virtual wxThreadError CreateSystemThread();

private:
    friend class CThreadHandler;
    friend class CWorkerPool;

    // The job as its worker runs it: started, the work, completed.
    void RunJob();
    void Post(CThreadEvent& event, const wxString* text);
    void AttachTracker(std::shared_ptr<CThreadTracker> tracker);
    void DetachTarget();
    void MarkWorkEnded();

    std::atomic<bool> m_cancelled{false};
    wxEvtHandler* m_target = nullptr; // guarded by m_mutex
    unsigned m_id = 0;

    std::mutex m_mutex;
    std::shared_ptr<CThreadTracker> m_tracker;
    bool m_workEnded = false; // worker thread while it runs, else the GUI thread
};

// The bounded set of running threads. Lives on the GUI thread; receives the
// workers' events and forwards completions to its client.
class CThreadHandler : public wxEvtHandler {
public:
    CThreadHandler(EThreadCnt count, IThreadHandler& client);
    // Runs Dispose, which waits for every running job to end.
    ~CThreadHandler() override;
    CThreadHandler(const CThreadHandler&) = delete;
    CThreadHandler& operator=(const CThreadHandler&) = delete;

    // min(count, kMaxThreads); count 0 (or less) means the processor count,
    // 1 when that is unknown (0 or less).
    static int S_GetMaximum(EThreadCnt count, int cpuCount);

    bool CanStartThread() const { return m_running < m_maximum && !m_cancelled; }
    // Takes ownership of the job. eDone (0): running in the lowest free slot.
    // eFailed (2): not started (no free slot, cancelled, or no worker thread
    // could be had); the job object has been disposed of and nothing runs.
    EResult Start(CThreadBase* thread);
    // No thread starts from now on; running threads are marked.
    void Cancel();
    // Cancels, detaches every job from this handler (their later posts are
    // dropped), waits for each to end and deletes it (a job no worker has
    // taken yet never runs). No call-back. The worker threads end with the
    // last handler or lease.
    void Dispose();

    int GetMaximum() const { return m_maximum; }
    int GetRunning() const { return m_running; }
    bool IsCancelled() const { return m_cancelled; }

    // Whether some started job has not yet left DoThreadedWork; safe to ask at
    // any time, also after the run's completions have been handled.
    bool HasRunningJobs() const;
    void WaitForRunningJobs() const;

private:
    void OnStarted(wxThreadEvent& event);
    void OnCompleted(wxThreadEvent& event);
    int FindSlot(const void* thread) const;
    // Waits until the worker has let go of the job (or takes it out of the
    // queue when no worker has taken it yet).
    void EndThread(const CThreadBase* thread);

    IThreadHandler& m_client;
    int m_running = 0; // started threads whose completion has not been handled
    CThreadBase* m_slots[kMaxThreads] = {};
    int m_maximum;
    bool m_cancelled = false;
    std::shared_ptr<CThreadTracker> m_tracker;
    std::shared_ptr<CWorkerPool> m_pool;
};

// The job runner. Starts jobs 0, 1, 2, ... in order, keeps at most the
// handler's maximum running, starts the next job whenever a completion has
// been handled, and ends with MultiThread_OnAllCompleted or MultiThread_Abort
// (see the top of this file for the exact rules).
class CMultiThreadBase : public IThreadHandler {
public:
    static constexpr int kAbortDelay = 50;   // ms after the last running job
    static constexpr int kAbortLimit = 5000; // ms after the first cancel, at the latest
    static constexpr int kCompleteDelay = 1; // ms: completion of a run of zero jobs

    CMultiThreadBase();
    virtual ~CMultiThreadBase();
    CMultiThreadBase(const CMultiThreadBase&) = delete;
    CMultiThreadBase& operator=(const CMultiThreadBase&) = delete;

    // Prepares a run of jobs; disposes of an earlier run first (waiting for its
    // jobs). The program uses count 0 (one thread per processor).
    void Init(unsigned jobs, EThreadCnt count = eThreadCntPerCPU);
    // Once per Init. true: exactly one completion call-back follows. false:
    // no worker could be started, nothing runs and no call-back follows (also
    // returned, changing nothing, without Init or for a second Start).
    bool Start();
    // Starts job number GetStartedCnt() if the run and the handler allow it.
    bool StartNextThread();
    // Ends the run with MultiThread_Abort(code): no job starts any more, running
    // jobs finish. The latest code is reported; the deadline counts from the
    // first cancel. Ignored before Start and once the run is over.
    void Cancel(int code);
    bool IsError() const { return m_error; }
    bool IsCancelled() const { return m_state == ERunState::eCancelling; }
    // Stops the timer and deletes the handler after waiting for every running
    // job and worker thread. No call-back follows.
    void Dispose();

    bool HasRunningJobs() const;
    void WaitForRunningJobs() const;

    unsigned GetJobCnt() const { return m_jobs; }
    unsigned GetStartedCnt() const { return m_started; }
    unsigned GetCompletedCnt() const { return m_completed; }
    int GetMaxThreads() const; // 0 before Init

    void Thread_OnCompleted(EResult result, CThreadBase& thread) override;
    void Thread_OnAllCancelled() override;

protected:
    // A new thread for job index (ownership passes to the runner); null counts
    // as a thread that could not be started.
    virtual CThreadBase* MultiThread_CreateThread(unsigned index) = 0;
    virtual void MultiThread_OnCompleted(CThreadBase& thread) = 0;
    virtual void MultiThread_OnAllCompleted() = 0;
    // One job failed. Respond with Cancel(code); a run not cancelled here is
    // cancelled with -1, since a failed job always ends the run.
    virtual void MultiThread_OnError(CThreadBase& thread) = 0;
    virtual void MultiThread_Abort(int code) = 0;

    // The abort deadline after a cancel; tests shorten it.
    void SetAbortLimit(int milliseconds) { m_abortLimit = milliseconds; }

private:
    // The runner's one-shot timer: the abort after a cancel, the completion of
    // a run of zero jobs.
    class CClock : public wxTimer {
    public:
        explicit CClock(CMultiThreadBase& runner) : m_runner(runner) {}
        void Notify() override { m_runner.OnClock(); }

    private:
        CMultiThreadBase& m_runner;
    };

    void OnClock();

    enum class ERunState {
        eIdle, // before Start
        eRunning,
        eEmpty,      // zero jobs: completion on the timer
        eCancelling, // abort on the timer
        eOver,       // the one completion call-back has been made (or is impossible)
    };

    CClock m_clock{*this};
    std::unique_ptr<CThreadHandler> m_handler;
    unsigned m_jobs = 0;
    unsigned m_started = 0;
    unsigned m_completed = 0;
    bool m_error = false;
    int m_abortCode = 0;
    ERunState m_state = ERunState::eIdle;
    int m_abortLimit = kAbortLimit;
};

} // namespace Thread
} // namespace Brask
