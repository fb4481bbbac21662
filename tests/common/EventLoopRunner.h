// The event-loop helpers for tests, with a time limit that suits a test: a
// condition that never comes true fails after seconds, not after the
// program-wide default.
#pragma once

#include "Brask/Thread/EventLoop.h"

namespace VektoraTest {

using Brask::Thread::CEventLoopScope;
using Brask::Thread::RunEventLoopFor;

inline bool RunEventLoopUntil(const std::function<bool()>& done,
                              std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    return Brask::Thread::RunEventLoopUntil(done, timeout);
}

} // namespace VektoraTest
