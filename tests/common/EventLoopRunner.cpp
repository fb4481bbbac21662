#include "EventLoopRunner.h"

#include <algorithm>

#include <wx/app.h>
#include <wx/evtloop.h>

namespace VektoraTest {

CEventLoopScope::CEventLoopScope()
    : m_loop(new wxEventLoop), m_activator(new wxEventLoopActivator(m_loop.get()))
{
}

CEventLoopScope::~CEventLoopScope()
{
    m_activator.reset();
    m_loop.reset();
}

bool RunEventLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    using Clock = std::chrono::steady_clock;
    std::unique_ptr<CEventLoopScope> scope;
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (!loop) {
        scope.reset(new CEventLoopScope);
        loop = wxEventLoopBase::GetActive();
    }
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        // Events queued from other threads wait in the application's list
        // until pending events are processed.
        if (wxTheApp)
            wxTheApp->ProcessPendingEvents();
        if (done())
            return true;
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        // A short slice: a queued event wakes the loop, but the condition
        // may also change without any event.
        const long slice = std::max<long>(1, std::min<long>(10, static_cast<long>(left.count())));
        loop->DispatchTimeout(static_cast<unsigned long>(slice));
    }
}

void RunEventLoopFor(std::chrono::milliseconds duration)
{
    RunEventLoopUntil([] { return false; }, duration);
}

} // namespace VektoraTest
