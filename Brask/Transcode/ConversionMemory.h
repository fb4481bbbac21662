// How a converting process keeps its memory: a conversion allocates and frees
// buffers of some megabytes for every file (the source, each stroke's
// samples, the result), so the heap keeps large buffers for the next file
// instead of mapping each afresh, one heap serves every thread, and the heap
// lies in transparent huge pages where the system gives them. Both programs
// that convert call it once at start-up, before their first conversion.
//
// Threads: call it before any worker thread runs.
#pragma once

namespace Brask {
namespace Transcode {

void KeepLargeBuffers();

} // namespace Transcode
} // namespace Brask
