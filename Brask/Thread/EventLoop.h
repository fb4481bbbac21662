// Driving the event loop from a program without a main loop of its own (the
// command-line converter, the tests): worker threads report through queued
// events and timers, which only arrive while some loop dispatches.
//
// The widget library must be initialised (wxInitializer or an application
// object). The loop is the one the application's traits make, so a console
// program gets a console loop and a window program its own kind.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

class wxEventLoopBase;
class wxEventLoopActivator;

namespace Brask {
namespace Thread {

// Keeps one event loop active for the scope's lifetime. Threads that queue
// events wake the active loop, so one loop should stay active while they run:
// best one scope around the whole program.
class CEventLoopScope {
public:
    CEventLoopScope();
    ~CEventLoopScope();
    CEventLoopScope(const CEventLoopScope&) = delete;
    CEventLoopScope& operator=(const CEventLoopScope&) = delete;

private:
    std::unique_ptr<wxEventLoopBase> m_loop;
    std::unique_ptr<wxEventLoopActivator> m_activator;
};

// Dispatches events, timers and the events queued by other threads until
// done() is true (checked after each round) or the timeout passes; returns
// done()'s last value. tick, when given, runs once per round. Uses the active
// loop, or activates one for the call when none is.
bool RunEventLoopUntil(const std::function<bool()>& done,
                       std::chrono::milliseconds timeout = std::chrono::hours(24 * 365),
                       const std::function<void()>& tick = nullptr);

// Dispatches events for the given time, at least a few rounds however late
// the process gets the processor, so that a timer that is due gets its turn.
void RunEventLoopFor(std::chrono::milliseconds duration);

} // namespace Thread
} // namespace Brask
