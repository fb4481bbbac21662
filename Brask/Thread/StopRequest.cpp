#include "Brask/Thread/StopRequest.h"

#include <atomic>

namespace Brask {
namespace Thread {

namespace {

// Only a lock-free atomic may be written from a signal handler.
static_assert(std::atomic<bool>::is_always_lock_free, "the stop request must be lock-free");
std::atomic<bool> g_stop{false};

} // namespace

void RequestStop() noexcept
{
    g_stop.store(true, std::memory_order_relaxed);
}

void ClearStopRequest() noexcept
{
    g_stop.store(false, std::memory_order_relaxed);
}

bool IsStopRequested() noexcept
{
    return g_stop.load(std::memory_order_relaxed);
}

} // namespace Thread
} // namespace Brask
