// Runs the widget library's event loop on the calling thread (the test's GUI
// thread) until a condition holds or a time limit passes, so that tests can
// wait for queued cross-thread events and timers without fixed sleeps.
//
// The program must have initialised the library (wxInitializer in its main).
// An event loop that is already active is used; otherwise one is created and
// activated for the call. Activate one loop for the whole program before any
// worker thread starts (see CEventLoopScope): workers read the active loop to
// wake it up, so switching loops while they run is a data race.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

class wxEventLoopBase;
class wxEventLoopActivator;

namespace VektoraTest {

// Dispatches events, timers and queued events until done() is true (checked
// after each round) or the timeout passes. Returns done()'s last value.
bool RunEventLoopUntil(const std::function<bool()>& done,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Dispatches events for the given time.
void RunEventLoopFor(std::chrono::milliseconds duration);

// Creates an event loop and keeps it active for the scope's lifetime.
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

} // namespace VektoraTest
