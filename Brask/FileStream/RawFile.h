// Plain stdio access to an open file below the stream views: the container
// code reads and writes its headers, footers and check passes here, at file
// positions, whatever view (payload only, whole file) a stream presents.
// Every function accepts a null file and then fails without touching anything.
//
// Threads: as the FILE it works on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace Brask {
namespace FileStream {
namespace Raw {

// The file's length in bytes (buffered writes included); -1 when unknown. The
// position is kept.
int64_t Size(FILE* file);
// The position in bytes; -1 when unknown.
int64_t Tell(FILE* file);
// Moves to an absolute position; true only when the file is there afterwards.
bool SeekTo(FILE* file, int64_t position);
// Moves relative to the start (0), the current position (1) or the end (2);
// the new position, or -1.
int64_t Seek(FILE* file, int64_t offset, int whence);
size_t Read(FILE* file, void* buffer, size_t count);
size_t Write(FILE* file, const void* buffer, size_t count);
// Whether the file reports a read or write error.
bool HasError(FILE* file);

} // namespace Raw
} // namespace FileStream
} // namespace Brask
