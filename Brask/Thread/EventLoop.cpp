/*
 * Lets a program without a main loop dispatch events. A scope creates a loop from the
 * application's traits and activates it. RunEventLoopUntil processes pending events, checks the
 * condition and dispatches in short slices until done or the deadline. RunEventLoopFor builds on
 * it with a round count plus an elapsed-time condition.
 */
#include "Brask/Thread/EventLoop.h"

#include <algorithm>

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>

namespace Brask {
namespace Thread {

namespace {

wxEventLoopBase* CreateLoop()
{
    wxAppConsole* app = wxAppConsole::GetInstance();
    wxAppTraits* traits = app != nullptr ? app->GetTraits() : nullptr;
    // Null without an application object or traits; then nothing is activated and no slice waits.
    return traits != nullptr ? traits->CreateEventLoop() : nullptr;
}

} // namespace

CEventLoopScope::CEventLoopScope() : m_loop(CreateLoop())
{
    if (m_loop)
        m_activator.reset(new wxEventLoopActivator(m_loop.get()));
}

CEventLoopScope::~CEventLoopScope()
{
    // The activator goes first because it restores the previously active loop and must not outlive
    // the loop it activated.
    m_activator.reset();
    m_loop.reset();
}

bool RunEventLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                       const std::function<void()>& tick)
{
    using Clock = std::chrono::steady_clock;
    std::unique_ptr<CEventLoopScope> scope;
    // A loop is created only when none is active, so nested calls reuse the outer one.
    if (wxEventLoopBase::GetActive() == nullptr)
        scope.reset(new CEventLoopScope);
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        // Events queued by worker threads wait in the application's list
        // until pending events are processed.
        if (wxTheApp)
            wxTheApp->ProcessPendingEvents();
        if (done())
            return true;
        if (tick)
            tick();
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        // Short slices: a queued event wakes the loop, but timers and the
        // caller's condition are checked between slices too.
        const long slice = std::max<long>(1, static_cast<long>(std::min<long long>(10, left.count())));
        if (loop)
            loop->DispatchTimeout(static_cast<unsigned long>(slice));
    }
}

void RunEventLoopFor(std::chrono::milliseconds duration)
{
    int rounds = 0;
    const auto start = std::chrono::steady_clock::now();
    // The extra second lets the condition, not the timeout, end a normal run; even a zero duration
    // runs four rounds.
    RunEventLoopUntil([&] { return ++rounds > 3 && std::chrono::steady_clock::now() - start >= duration; },
                      duration + std::chrono::seconds(1));
}

} // namespace Thread
} // namespace Brask
