/*
 * Tests the thread handler, the multi-thread runner built on it and the shared worker pool by
 * running jobs that block at a gate until the test opens it for one index or for all. CTestRunner
 * creates one CTestJob per index and logs each call-back as a string ("create N", "done N", "error
 * N", "abort C", "all"). The tests pump the event loop until an entry appears and then compare the
 * whole log with the expected order. Jobs write into their sink data after the wait, so freeing
 * that data too early shows up under the address sanitizer. g_liveJobs counts job objects, and
 * TearDown checks it is zero once the runner is destroyed.
 */
#include "Brask/Thread/ThreadHandler.h"
#include "common/EventLoopRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace Brask::Thread;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// Jobs wait at the gate until the test lets them go, so that the test decides
// which job ends when; the gate also counts how many are inside at once.
class CGate {
public:
    // Records the index in arrival order and raises the running count. m_maxRunning keeps the
    // peak, so four jobs inside at once with none yet left gives 4.
    void Enter(unsigned index)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entered.push_back(index);
        ++m_running;
        m_maxRunning = std::max(m_maxRunning, m_running);
    }
    void Wait(unsigned index)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate also covers a release that comes before the job reaches Wait:
        // Release(index) puts the index in the set, so the job then passes at once instead of
        // missing the notification.
        m_opened.wait(lock, [&] { return m_all || m_released.count(index) != 0; });
    }
    void Leave()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Only lowers the running count. m_entered keeps its entries, so EnteredCnt counts every
        // job that ever entered, not the ones still inside.
        --m_running;
    }
    void Release(unsigned index)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released.insert(index);
        // Uses notify_all because several jobs wait on the same variable and each one checks only
        // its own index.
        m_opened.notify_all();
    }
    void ReleaseAll()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Opening all is permanent: jobs that enter later pass Wait without blocking, which
        // TearDown relies on to let every remaining job end.
        m_all = true;
        m_opened.notify_all();
    }
    size_t EnteredCnt() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entered.size();
    }
    std::vector<unsigned> Entered() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entered;
    }
    int Running() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_running;
    }
    int MaxRunning() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_maxRunning;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_opened;
    std::vector<unsigned> m_entered;
    std::set<unsigned> m_released;
    bool m_all = false;
    int m_running = 0;
    int m_maxRunning = 0;
};

std::atomic<int> g_liveJobs{0}; // test thread objects not yet destroyed

// Defaults describe a job that neither posts nor throws, starts normally and returns eDone.
struct SJobPlan {
    EResult result = EResult::eDone;
    bool throws = false;
    bool unstartable = false; // the system thread cannot be created
    bool posts = false;       // posts progress 42 and a message before waiting
};

// Non-ASCII text built from UTF-8 bytes, so the message test can check that the characters survive
// the post unchanged.
const wxString kMessage = wxString::FromUTF8("\xC3\x9C"
                                             "bergr\xC3\xB6\xC3\x9F"
                                             "e \xE2\x99\xAA");

class CTestJob : public CThreadBase {
public:
    CTestJob(CGate& gate, unsigned index, const SJobPlan& plan, int* sink)
        : m_gate(gate), m_index(index), m_plan(plan), m_sink(sink)
    {
        ++g_liveJobs;
    }
    ~CTestJob() override { --g_liveJobs; }

    unsigned GetIndex() const { return m_index; }

protected:
    // The posts come before the wait, so the test sees them while the job still holds its slot.
    // Leave runs before the throw, so the running count stays right even for a throwing job.
    EResult DoThreadedWork() override
    {
        m_gate.Enter(m_index);
        if (m_plan.posts) {
            Post_Progress(42);
            Post_Message(kMessage);
        }
        m_gate.Wait(m_index);
        // Job data is used after the wait: freed too early, it is a use after
        // free that the address sanitizer reports.
        if (m_sink)
            *m_sink = static_cast<int>(m_index) + 1;
        m_gate.Leave();
        if (m_plan.throws)
            throw std::runtime_error("job failed");
        return m_plan.result;
    }

    wxThreadError CreateSystemThread() override
    {
        // Returning wxTHREAD_NO_RESOURCE makes the base class see a system thread that could not
        // be created. Otherwise the base class's own creation runs unchanged.
        return m_plan.unstartable ? wxTHREAD_NO_RESOURCE : CThreadBase::CreateSystemThread();
    }

private:
    CGate& m_gate;
    const unsigned m_index;
    const SJobPlan m_plan;
    int* const m_sink;
};

// Jobs of other kinds (the worker tests' own) have no index.
unsigned IndexOf(CThreadBase& thread)
{
    const auto* job = dynamic_cast<const CTestJob*>(&thread);
    // Handlers may pass jobs that are not CTestJob. Those get ~0u, which matches no job index.
    return job ? job->GetIndex() : ~0u;
}

// A runner shaped like the decode and encode drivers: it owns the data its
// jobs write into, cancels with the job's own code on a failure (100 + the
// job's index here) and records every call-back in order.
class CTestRunner : public CMultiThreadBase {
public:
    // With disposeFirst false, nothing is disposed before the base destructor runs. The deletion
    // test uses this for data owned outside the runner.
    explicit CTestRunner(CGate& gate, bool disposeFirst = true) : m_gate(gate), m_disposeFirst(disposeFirst) {}
    ~CTestRunner() override
    {
        // The jobs use m_data, which dies before the base destructor runs.
        if (m_disposeFirst)
            CMultiThreadBase::Dispose();
    }

    using CMultiThreadBase::SetAbortLimit;

    // Sizes m_data before Init, so each index from 0 to jobs-1 has a slot before any job is
    // created. An external sink must have at least jobs elements.
    void Prepare(unsigned jobs, EThreadCnt count = eThreadCntPerCPU, std::vector<int>* sink = nullptr)
    {
        m_data.assign(jobs, 0);
        m_sink = sink;
        Init(jobs, count);
    }
    // Clearing and shrinking release the storage the jobs point into, so a job that writes after
    // this has its write caught by the sanitizer.
    void FreeJobData()
    {
        m_data.clear();
        m_data.shrink_to_fit();
    }

    int Count(const std::string& prefix) const
    {
        // Matches by prefix. "done " counts "done 3" but not "all", and "abort" counts every abort
        // line whatever its code.
        return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const std::string& entry) {
            return entry.compare(0, prefix.size(), prefix) == 0;
        }));
    }

    // Tests fill this through operator[], which adds a default plan for the index and then changes
    // one field.
    std::map<unsigned, SJobPlan> plans; // jobs not listed succeed
    std::function<void()> onAbort;      // an extra step inside the abort
    std::vector<std::string> log;
    Clock::time_point errorAt;
    Clock::time_point abortAt;
    bool runningAtAbort = false;

protected:
    CThreadBase* MultiThread_CreateThread(unsigned index) override
    {
        log.push_back("create " + std::to_string(index));
        // The pointer into the vector stays valid only while the vector is not resized. Prepare
        // sizes it once, before Init.
        int* sink = m_sink ? &(*m_sink)[index] : &m_data[index];
        const auto plan = plans.find(index);
        return new CTestJob(m_gate, index, plan == plans.end() ? SJobPlan() : plan->second, sink);
    }
    void MultiThread_OnCompleted(CThreadBase& thread) override
    {
        log.push_back("done " + std::to_string(IndexOf(thread)));
    }
    void MultiThread_OnAllCompleted() override { log.push_back("all"); }
    void MultiThread_OnError(CThreadBase& thread) override
    {
        log.push_back("error " + std::to_string(IndexOf(thread)));
        errorAt = Clock::now();
        // Cancels with 100 plus the index, so job 2 failing leads to "abort 102". When two jobs
        // fail, the later Cancel's code is the one the abort carries.
        Cancel(100 + static_cast<int>(IndexOf(thread)));
    }
    void MultiThread_Abort(int code) override
    {
        log.push_back("abort " + std::to_string(code));
        abortAt = Clock::now();
        // Records whether jobs were still running when the abort came. The stuck-job test expects
        // true here, and the other failure tests expect false.
        runningAtAbort = HasRunningJobs();
        if (onAbort)
            onAbort();
    }

private:
    CGate& m_gate;
    const bool m_disposeFirst;
    std::vector<int> m_data;
    std::vector<int>* m_sink = nullptr;
};

// Covers the half-open range from `from` up to `to`, so Creates(0, 4) gives "create 0" to "create
// 3".
std::vector<std::string> Creates(unsigned from, unsigned to)
{
    std::vector<std::string> entries;
    for (unsigned i = from; i < to; ++i)
        entries.push_back("create " + std::to_string(i));
    return entries;
}

class ThreadRunTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The gate is opened first because destroying the runner waits for its jobs, and jobs
        // still held at the gate would never end.
        gate.ReleaseAll();
        runner.reset();
        // Deleting the runner waits for every worker thread to end.
        EXPECT_EQ(g_liveJobs.load(), 0);
        // Resetting the counter keeps one leaking test from failing every test after it.
        g_liveJobs = 0;
    }

    bool LogHas(const std::string& entry) const
    {
        return std::find(runner->log.begin(), runner->log.end(), entry) != runner->log.end();
    }
    bool WaitFor(const std::string& entry)
    {
        // Call-backs reach the log only while the event loop runs, so this pumps the loop until
        // the entry is present. The result is whatever RunEventLoopUntil returns.
        return VektoraTest::RunEventLoopUntil([&] { return LogHas(entry); });
    }

    CGate gate;
    // Members are destroyed in reverse order of declaration, so the runner and its jobs go before
    // the gate they refer to.
    std::unique_ptr<CTestRunner> runner = std::make_unique<CTestRunner>(gate);
};

// ---------------------------------------------------------------------------

TEST(ThreadHandlerMaximum, FollowsTheRequestOrTheProcessorCountUpToSixteen)
{
    struct SCase {
        int count;
        int cpus;
        int expected;
    };
    // Count 0 asks for one thread per processor. For example, {0, 32, 16} caps 32 processors at
    // 16, {0, 0, 1} and {0, -1, 1} fall back to 1, {3, -1, 3} shows that an explicit count ignores
    // the processor count, and {20, 2, 16} caps an explicit count too.
    const SCase cases[] = {
        {0, 32, 16}, {0, 16, 16}, {0, 4, 4},   {0, 1, 1},   {0, 0, 1}, {0, -1, 1},
        {3, 32, 3},  {3, -1, 3},  {16, 2, 16}, {20, 2, 16}, {1, 8, 1},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(CThreadHandler::S_GetMaximum(static_cast<EThreadCnt>(c.count), c.cpus), c.expected)
            << "count " << c.count << ", processors " << c.cpus;
    }
}

TEST_F(ThreadRunTest, FortyJobsWithFourThreadsStartTheFifthAfterTheFirstCompletion)
{
    // With 40 jobs and a maximum of 4, only jobs 0 to 3 are created inside Start.
    runner->Prepare(40, static_cast<EThreadCnt>(4));
    ASSERT_EQ(runner->GetMaxThreads(), 4);
    ASSERT_TRUE(runner->Start());
    EXPECT_EQ(runner->log, Creates(0, 4));
    ASSERT_TRUE(VektoraTest::RunEventLoopUntil([&] { return gate.EnteredCnt() == 4; }));
    // The pause shows that no fifth job starts while all four are held at the gate.
    VektoraTest::RunEventLoopFor(30ms);
    EXPECT_EQ(gate.EnteredCnt(), 4u);
    EXPECT_EQ(runner->GetStartedCnt(), 4u);

    // Whichever job completes first makes room for job 4.
    gate.Release(2);
    // Releasing job 2 gives the log "done 2" before "create 4", so the completion is reported
    // before its slot is refilled.
    ASSERT_TRUE(WaitFor("create 4"));
    std::vector<std::string> expected = Creates(0, 4);
    expected.push_back("done 2");
    expected.push_back("create 4");
    EXPECT_EQ(runner->log, expected);

    gate.ReleaseAll();
    ASSERT_TRUE(WaitFor("all"));
    EXPECT_EQ(runner->Count("done "), 40);
    EXPECT_EQ(runner->Count("all"), 1);
    EXPECT_EQ(runner->Count("abort"), 0);
    EXPECT_EQ(runner->log.back(), "all");
    std::vector<std::string> creates;
    for (const std::string& entry : runner->log) {
        // Creation order is 0 to 39 however the completions interleave, so only the create entries
        // are compared.
        if (entry.compare(0, 7, "create ") == 0)
            creates.push_back(entry);
    }
    EXPECT_EQ(creates, Creates(0, 40));
    // Exactly 4 shows the limit was both reached and never exceeded.
    EXPECT_EQ(gate.MaxRunning(), 4);
}

TEST_F(ThreadRunTest, AtMostSixteenJobsRunAtOnce)
{
    // A request for 32 threads is capped at 16.
    runner->Prepare(40, static_cast<EThreadCnt>(32));
    ASSERT_EQ(runner->GetMaxThreads(), 16);
    ASSERT_TRUE(runner->Start());
    ASSERT_TRUE(VektoraTest::RunEventLoopUntil([&] { return gate.EnteredCnt() == 16; }));
    VektoraTest::RunEventLoopFor(30ms);
    EXPECT_EQ(gate.EnteredCnt(), 16u);
    gate.ReleaseAll();
    ASSERT_TRUE(WaitFor("all"));
    EXPECT_EQ(runner->Count("done "), 40);
    EXPECT_EQ(gate.MaxRunning(), 16);
}

TEST_F(ThreadRunTest, OneJobCompletesThenReportsAllCompletedOnce)
{
    runner->Prepare(1);
    ASSERT_TRUE(runner->Start());
    EXPECT_EQ(runner->log, Creates(0, 1)); // nothing is reported from inside Start
    gate.ReleaseAll();
    ASSERT_TRUE(WaitFor("all"));
    // The extra pause would catch a second "all" or any entry reported late.
    VektoraTest::RunEventLoopFor(20ms);
    EXPECT_EQ(runner->log, (std::vector<std::string>{"create 0", "done 0", "all"}));
    EXPECT_FALSE(runner->HasRunningJobs());
}

TEST_F(ThreadRunTest, AFailedJobEndsTheRunWithOneAbortAfterTheRunningJobs)
{
    // Job 2 fails while jobs 0 and 1 are still held, so error 2 cancels with 102. The two running
    // jobs still report "done", and only then does the single abort arrive, with nothing running.
    runner->plans[2].result = EResult::eFailed;
    runner->Prepare(3, static_cast<EThreadCnt>(4));
    ASSERT_TRUE(runner->Start());
    ASSERT_TRUE(VektoraTest::RunEventLoopUntil([&] { return gate.EnteredCnt() == 3; }));
    gate.Release(2);
    ASSERT_TRUE(WaitFor("error 2"));
    gate.Release(0);
    ASSERT_TRUE(WaitFor("done 0"));
    gate.Release(1);
    ASSERT_TRUE(WaitFor("abort 102"));
    VektoraTest::RunEventLoopFor(100ms);
    std::vector<std::string> expected = Creates(0, 3);
    expected.insert(expected.end(), {"error 2", "done 0", "done 1", "abort 102"});
    EXPECT_EQ(runner->log, expected);
    EXPECT_FALSE(runner->runningAtAbort);
}

TEST_F(ThreadRunTest, TwoFailuresEndInOneAbortWithTheLatestCode)
{
    // Job 0's error cancels with 100 and job 1's with 101. The log shows a single abort carrying
    // 101, the later code.
    runner->plans[0].result = EResult::eFailed;
    runner->plans[1].result = EResult::eFailed;
    runner->Prepare(2, static_cast<EThreadCnt>(2));
    ASSERT_TRUE(runner->Start());
    ASSERT_TRUE(VektoraTest::RunEventLoopUntil([&] { return gate.EnteredCnt() == 2; }));
    gate.Release(0);
    ASSERT_TRUE(WaitFor("error 0"));
    gate.Release(1);
    ASSERT_TRUE(WaitFor("abort 101"));
    VektoraTest::RunEventLoopFor(100ms);
    EXPECT_EQ(runner->log, (std::vector<std::string>{"create 0", "create 1", "error 0", "error 1", "abort 101"}));
}

TEST_F(ThreadRunTest, AFailureWithNothingElseRunningAbortsAboutFiftyMillisecondsLater)
{
    // The gate is opened before Start, so the job runs straight through to its throw. The gap
    // between error and abort is expected to be at least 40 ms and well under 2500 ms.
    runner->plans[0].throws = true; // an exception out of a job is a failed job
    runner->Prepare(1);
    gate.ReleaseAll();
    ASSERT_TRUE(runner->Start());
    ASSERT_TRUE(WaitFor("abort 100"));
    EXPECT_EQ(runner->log, (std::vector<std::string>{"create 0", "error 0", "abort 100"}));
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(runner->abortAt - runner->errorAt);
    EXPECT_GE(waited.count(), 40);
    EXPECT_LT(waited.count(), 2500); // well before the limit for running jobs
}

TEST_F(ThreadRunTest, ZeroJobsCompleteOnceAfterStartReturned)
{
    // With zero jobs, Start logs nothing, and "all" comes only later from the event loop.
    runner->Prepare(0);
    ASSERT_TRUE(runner->Start());
    EXPECT_TRUE(runner->log.empty());
    ASSERT_TRUE(WaitFor("all"));
    VektoraTest::RunEventLoopFor(30ms);
    EXPECT_EQ(runner->log, std::vector<std::string>{"all"});
    EXPECT_FALSE(runner->IsError());
}

TEST_F(ThreadRunTest, ZeroJobsCancelledBeforeCompletingAbortOnce)
{
    // Cancelling before the pending completion is delivered turns it into a single "abort 7", with
    // no "all".
    runner->Prepare(0);
    ASSERT_TRUE(runner->Start());
    runner->Cancel(7);
    ASSERT_TRUE(WaitFor("abort 7"));
    VektoraTest::RunEventLoopFor(30ms);
    EXPECT_EQ(runner->log, std::vector<std::string>{"abort 7"});
}

TEST_F(ThreadRunTest, NoThreadStartingIsReportedByStartOnly)
{
    // Job 0 cannot start, so Start returns false after "create 0" and nothing more is reported,
    // not even after a later Cancel.
    runner->plans[0].unstartable = true;
    runner->Prepare(3, static_cast<EThreadCnt>(2));
    EXPECT_FALSE(runner->Start());
    EXPECT_TRUE(runner->IsError());
    EXPECT_FALSE(runner->HasRunningJobs());
    VektoraTest::RunEventLoopFor(150ms); // neither the abort nor a completion follows
    EXPECT_EQ(runner->log, Creates(0, 1));
    runner->Cancel(5); // the run is over
    VektoraTest::RunEventLoopFor(100ms);
    EXPECT_EQ(runner->log, Creates(0, 1));
}

TEST_F(ThreadRunTest, AThreadFailingToStartBesideRunningJobsEndsInOneAbort)
{
    // With 5 jobs and 4 threads, Start creates jobs 0, 1 and 2. Job 2 fails to start, so job 3 is
    // never created. Start still returns true because two jobs run, but IsError is set, and after
    // their two "done" entries the run ends in "abort -1" instead of "all".
    runner->plans[2].unstartable = true;
    runner->Prepare(5, static_cast<EThreadCnt>(4));
    ASSERT_TRUE(runner->Start());
    EXPECT_TRUE(runner->IsError());
    EXPECT_EQ(runner->log, Creates(0, 3));
    ASSERT_TRUE(VektoraTest::RunEventLoopUntil([&] { return gate.EnteredCnt() == 2; }));
    gate.ReleaseAll();
    ASSERT_TRUE(WaitFor("abort -1"));
    VektoraTest::RunEventLoopFor(100ms);
    EXPECT_EQ(runner->Count("abort"), 1);
    EXPECT_EQ(runner->Count("all"), 0);
    EXPECT_EQ(runner->Count("done "), 2);
    EXPECT_EQ(runner->log.back(), "abort -1");
}

TEST_F(ThreadRunTest, AThreadFailingToStartAfterACompletionEndsInOneAbort)
{
    // With one thread, job 1 is created only after job 0 completes. Its failure to start then
    // leads straight to "abort -1".
    runner->plans[1].unstartable = true;
    runner->Prepare(3, static_cast<EThreadCnt>(1));
    ASSERT_TRUE(runner->Start());
    EXPECT_FALSE(runner->IsError());
    gate.ReleaseAll();
    ASSERT_TRUE(WaitFor("abort -1"));
    VektoraTest::RunEventLoopFor(100ms);
    EXPECT_EQ(runner->log, (std::vector<std::string>{"create 0", "done 0", "create 1", "abort -1"}));
    EXPECT_TRUE(runner->IsError());
}

TEST_F(ThreadRunTest, AnAbortAtTheLimitLeavesJobDataAliveUntilTheStuckJobHasEnded)
{
    // Job 1 fails while job 0 stays held, so the abort waits for the limit set here. The check
    // below expects the abort to come at least 150 ms after the error, with job 0 still running.
    runner->plans[1].result = EResult::eFailed;
    runner->SetAbortLimit(200);
    runner->Prepare(2, static_cast<EThreadCnt>(2));
    std::thread releaser;
    bool runningAfterWait = true;
    // Inside the abort, the releaser opens job 0 after 50 ms. WaitForRunningJobs then returns only
    // after job 0 has written its sink, so FreeJobData comes after the last use of the data.
    runner->onAbort = [&] {
        // What a driver does: wait for the jobs still at work, then free
        // their data. The stuck job ends a little later, from elsewhere.
        releaser = std::thread([&] {
            std::this_thread::sleep_for(50ms);
            gate.Release(0);
        });
        runner->WaitForRunningJobs();
        runningAfterWait = runner->HasRunningJobs();
        runner->FreeJobData();
    };
    ASSERT_TRUE(runner->Start());
    ASSERT_TRUE(VektoraTest::RunEventLoopUntil([&] { return gate.EnteredCnt() == 2; }));
    gate.Release(1);
    ASSERT_TRUE(WaitFor("abort 101"));
    // The releaser was started inside the abort and must be joined before its std::thread object
    // is destroyed at the end of the test.
    releaser.join();
    EXPECT_TRUE(runner->runningAtAbort);
    EXPECT_FALSE(runningAfterWait);
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(runner->abortAt - runner->errorAt).count(), 150);

    // The late completion is absorbed: the run has been reported.
    VektoraTest::RunEventLoopFor(100ms);
    // Job 0's late completion adds no "done 0" after the abort.
    EXPECT_EQ(runner->log, (std::vector<std::string>{"create 0", "create 1", "error 1", "abort 101"}));
}

TEST_F(ThreadRunTest, DeletingARunnerMidRunWaitsForItsRunningJobs)
{
    // Runs once with the data in the runner, freed by the runner's own Dispose, and once with the
    // data outside, where only the base destructor's wait protects it.
    for (bool dataInRunner : {true, false}) {
        SCOPED_TRACE(dataInRunner ? "job data owned by the runner" : "job data owned by the runner's owner");
        CGate localGate;
        std::vector<int> external(4, 0);
        auto local = std::make_unique<CTestRunner>(localGate, dataInRunner);
        local->Prepare(4, static_cast<EThreadCnt>(4), dataInRunner ? nullptr : &external);
        ASSERT_TRUE(local->Start());
        ASSERT_TRUE(VektoraTest::RunEventLoopUntil([&] { return localGate.EnteredCnt() == 4; }));
        std::thread releaser([&] {
            std::this_thread::sleep_for(50ms);
            localGate.ReleaseAll();
        });
        // The reset blocks until the four held jobs end. They are released from another thread
        // because the test thread is stuck inside the destructor.
        local.reset(); // the application exits mid-batch
        releaser.join();
        EXPECT_EQ(localGate.Running(), 0);
        EXPECT_EQ(g_liveJobs.load(), 0);
        if (!dataInRunner) {
            // Each job wrote its index plus one after the wait, so {1, 2, 3, 4} shows every job
            // ran to its write before the deletion finished.
            EXPECT_EQ(external, (std::vector<int>{1, 2, 3, 4}));
        }
        VektoraTest::RunEventLoopFor(20ms); // nothing is left to arrive
    }
}

// ---------------------------------------------------------------------------
// The handler on its own: slots, posts and results.

class CRecordingClient : public IThreadHandler {
public:
    // Records the job index with its result, and separately the slot ID the handler gave the
    // thread.
    void Thread_OnCompleted(EResult result, CThreadBase& thread) override
    {
        completions.emplace_back(IndexOf(thread), result);
        ids.push_back(thread.GetID());
    }
    void Thread_OnAllCancelled() override { ++allCancelled; }

    std::vector<std::pair<unsigned, EResult>> completions; // job index, result
    std::vector<unsigned> ids;
    int allCancelled = 0;
};

TEST(ThreadHandlerTest, UsesTheLowestFreeSlotAndRefusesBeyondItsMaximum)
{
    CGate gate;
    CRecordingClient client;
    {
        // The handler has two slots, and completions go to the recording client.
        CThreadHandler handler(static_cast<EThreadCnt>(2), client);
        auto* first = new CTestJob(gate, 0, SJobPlan(), nullptr);
        auto* second = new CTestJob(gate, 1, SJobPlan(), nullptr);
        ASSERT_EQ(handler.Start(first), EResult::eDone);
        ASSERT_EQ(handler.Start(second), EResult::eDone);
        EXPECT_EQ(handler.GetRunning(), 2);
        EXPECT_FALSE(handler.CanStartThread());
        EXPECT_EQ(handler.Start(new CTestJob(gate, 9, SJobPlan(), nullptr)), EResult::eFailed); // deleted at once
        EXPECT_EQ(g_liveJobs.load(), 2);

        gate.Release(0);
        ASSERT_TRUE(VektoraTest::RunEventLoopUntil([&] { return client.completions.size() == 1; }));
        EXPECT_EQ(client.ids, std::vector<unsigned>{0});
        EXPECT_TRUE(handler.CanStartThread());
        auto* third = new CTestJob(gate, 2, SJobPlan(), nullptr);
        ASSERT_EQ(handler.Start(third), EResult::eDone);
        EXPECT_EQ(third->GetID(), 0u); // slot 0 is free again

        // After Cancel, no new job may start. The three started jobs still report their
        // completions, and the all-cancelled call-back comes once, after they end.
        handler.Cancel();
        EXPECT_FALSE(handler.CanStartThread());
        gate.ReleaseAll();
        ASSERT_TRUE(VektoraTest::RunEventLoopUntil([&] { return client.allCancelled > 0; }));
        VektoraTest::RunEventLoopFor(20ms);
        EXPECT_EQ(client.allCancelled, 1);
        EXPECT_EQ(client.completions.size(), 3u);
        EXPECT_EQ(handler.GetRunning(), 0);
    }
    EXPECT_EQ(g_liveJobs.load(), 0);
}

TEST(ThreadHandlerTest, ReportsDoneOnlyForJobsThatReturnDone)
{
    struct SCase {
        SJobPlan plan;
        EResult expected;
    };
    // Only eDone counts as done. An unknown value such as 7 and a thrown exception are both
    // reported as eFailed.
    SCase cases[4];
    cases[0].plan.result = EResult::eDone;
    cases[0].expected = EResult::eDone;
    cases[1].plan.result = EResult::eFailed;
    cases[1].expected = EResult::eFailed;
    cases[2].plan.result = static_cast<EResult>(7);
    cases[2].expected = EResult::eFailed;
    cases[3].plan.throws = true;
    cases[3].expected = EResult::eFailed;

    CGate gate;
    gate.ReleaseAll();
    CRecordingClient client;
    CThreadHandler handler(static_cast<EThreadCnt>(4), client);
    for (unsigned i = 0; i < 4; ++i)
        ASSERT_EQ(handler.Start(new CTestJob(gate, i, cases[i].plan, nullptr)), EResult::eDone);
    ASSERT_TRUE(VektoraTest::RunEventLoopUntil([&] { return client.completions.size() == 4; }));
    for (const auto& completion : client.completions)
        EXPECT_EQ(completion.second, cases[completion.first].expected) << "job " << completion.first;
}

TEST(ThreadHandlerTest, ProgressAndMessagePostsArriveWithTheirPayload)
{
    CGate gate;
    CRecordingClient client;
    CThreadHandler handler(static_cast<EThreadCnt>(1), client);
    std::vector<int> kinds;
    int progress = -1;
    wxString message;
    const void* sender = nullptr;
    // Each Bind filters by event ID, so progress and message events reach separate handlers.
    handler.Bind(
        wxEVT_THREAD,
        [&](wxThreadEvent& event) {
            kinds.push_back(event.GetId());
            progress = event.GetInt();
            // The progress event carries the posting job as client data, which the check below
            // compares with the job pointer.
            sender = static_cast<CThreadEvent&>(event).GetClientData();
        },
        kEvtProgress);
    handler.Bind(
        wxEVT_THREAD,
        [&](wxThreadEvent& event) {
            kinds.push_back(event.GetId());
            message = event.GetString();
        },
        kEvtMessage);

    SJobPlan plan;
    plan.posts = true;
    auto* job = new CTestJob(gate, 0, plan, nullptr);
    ASSERT_EQ(handler.Start(job), EResult::eDone);
    // Both posts arrive while the job is still held at the gate, so they do not wait for the job
    // to end.
    ASSERT_TRUE(VektoraTest::RunEventLoopUntil([&] { return kinds.size() == 2; }));
    EXPECT_EQ(kinds, (std::vector<int>{kEvtProgress, kEvtMessage}));
    EXPECT_EQ(progress, 42);
    EXPECT_EQ(sender, static_cast<const void*>(job));
    EXPECT_EQ(message, kMessage);
    gate.ReleaseAll();
    ASSERT_TRUE(VektoraTest::RunEventLoopUntil([&] { return client.completions.size() == 1; }));
}

// ---------------------------------------------------------------------------
// The process's workers: shared by handlers, kept by a lease.

// Records the thread that ran it.
class CThreadIdJob : public CThreadBase {
public:
    // Inserts into a set owned by the test under the test's mutex, because jobs on different
    // workers insert at the same time.
    CThreadIdJob(std::mutex& mutex, std::set<std::thread::id>& ids) : m_mutex(mutex), m_ids(ids) {}

protected:
    EResult DoThreadedWork() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ids.insert(std::this_thread::get_id());
        return EResult::eDone;
    }

private:
    std::mutex& m_mutex;
    std::set<std::thread::id>& m_ids;
};

TEST(WorkerPoolTest, HandlersOneAfterAnotherUnderALeaseReuseTheSameThreads)
{
    constexpr int kRuns = 50;
    // The lease keeps the pool's workers alive between the handlers created one after another
    // below.
    CWorkerLease lease;
    std::mutex mutex;
    std::set<std::thread::id> ids;
    for (int run = 0; run < kRuns; ++run) {
        CRecordingClient client;
        CThreadHandler handler(static_cast<EThreadCnt>(2), client); // one per file and phase, as a run makes them
        ASSERT_EQ(handler.Start(new CThreadIdJob(mutex, ids)), EResult::eDone);
        ASSERT_EQ(handler.Start(new CThreadIdJob(mutex, ids)), EResult::eDone);
        ASSERT_TRUE(VektoraTest::RunEventLoopUntil([&] { return client.completions.size() == 2; }));
    }
    // A worker whose completion has just been handled may not be idle yet
    // when the next handler starts, and the pool then adds one; how often
    // depends on the scheduler. What must hold: the workers stay alive and
    // are reused, never one per job (the pool's threads are capped at
    // 2 x kMaxThreads, far below the jobs run here).
    std::lock_guard<std::mutex> lock(mutex);
    // 50 runs of 2 jobs could use up to 100 threads if each job got its own. The bound checked
    // here is 2 x kMaxThreads.
    EXPECT_LE(ids.size(), static_cast<size_t>(2 * kMaxThreads)) << "no new thread per job";
    EXPECT_LT(ids.size(), static_cast<size_t>(2 * kRuns));
    // No job may run on the test thread itself.
    EXPECT_EQ(ids.count(std::this_thread::get_id()), 0u);
}

TEST(WorkerPoolTest, TwoHandlersRunTheirJobsAtOnceAndEachDisposesOnlyItsOwn)
{
    // A file encoded while the next decodes: a job of the one handler never
    // waits for a worker held by the other's.
    CGate gate;
    // Both handlers run at the same time, each with two slots and its own client.
    CRecordingClient first, second;
    auto a = std::make_unique<CThreadHandler>(static_cast<EThreadCnt>(2), first);
    CThreadHandler b(static_cast<EThreadCnt>(2), second);
    ASSERT_EQ(a->Start(new CTestJob(gate, 0, SJobPlan(), nullptr)), EResult::eDone);
    ASSERT_EQ(a->Start(new CTestJob(gate, 1, SJobPlan(), nullptr)), EResult::eDone);
    ASSERT_EQ(b.Start(new CTestJob(gate, 2, SJobPlan(), nullptr)), EResult::eDone);
    ASSERT_TRUE(VektoraTest::RunEventLoopUntil([&] { return gate.EnteredCnt() == 3; }));
    gate.Release(2);
    // Job 2 of handler b completes while handler a's two jobs are still held, so b did not wait
    // for a's workers.
    ASSERT_TRUE(VektoraTest::RunEventLoopUntil([&] { return second.completions.size() == 1; }));

    std::thread releaser([&] {
        std::this_thread::sleep_for(50ms);
        gate.ReleaseAll();
    });
    a.reset(); // waits for its two jobs, not for anything of b's
    releaser.join();
    EXPECT_EQ(gate.Running(), 0);
    // Deleting handler a mid-run reports no completion to its client, yet its job objects are
    // still destroyed.
    EXPECT_TRUE(first.completions.empty());
    EXPECT_EQ(g_liveJobs.load(), 0);
}

TEST(WorkerPoolTest, RunJobsOnWorkersRunsEveryJobOnceAndReturnsWhenAllHave)
{
    // The counts cover no jobs, one job, two jobs, and more jobs than there are workers.
    for (const size_t count : {size_t(0), size_t(1), size_t(2), size_t(100)}) {
        SCOPED_TRACE(count);
        // std::atomic cannot be copied, so the vector is built by size, with each counter
        // value-initialised to zero.
        std::vector<std::atomic<int>> runs(count);
        std::atomic<size_t> finished{0};
        RunJobsOnWorkers(count, [&](size_t i) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            ++runs[i];
            ++finished;
        });
        // The check runs right after the call with no extra wait, which proves RunJobsOnWorkers
        // returns only once every job has returned.
        EXPECT_EQ(finished.load(), count) << "every job has returned";
        for (size_t i = 0; i < count; ++i)
            EXPECT_EQ(runs[i].load(), 1) << "job " << i;
    }
}

} // namespace
