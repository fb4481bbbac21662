// A request to stop the work in progress at once, for the whole process: the
// command line's signal handler makes it on Ctrl-C, a TERM or a hang-up, and
// the window when it closes. The long loops look at it and end early, as a
// failure of what they were doing: collecting files, loading a file with its
// check values, decoding a stroke (also the verifier's decode), encoding a
// stroke and comparing strokes. Whoever made the request then discards what
// is unfinished (deleting a running conversion removes its part file).
//
// Threads: any; RequestStop is async-signal-safe (a lock-free atomic store).
#pragma once

namespace Brask {
namespace Thread {

void RequestStop() noexcept;
// Withdraws the request, before the next piece of work.
void ClearStopRequest() noexcept;
bool IsStopRequested() noexcept;

} // namespace Thread
} // namespace Brask
