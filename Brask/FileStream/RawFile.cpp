/*
 * Thin wrappers over the stdio calls ftello and fseeko, with 64-bit positions; each turns a null
 * file or a failed call into -1, false or 0.
 */
#include "Brask/FileStream/RawFile.h"

#include <sys/types.h>

namespace Brask {
namespace FileStream {
namespace Raw {

int64_t Tell(FILE* file)
{
    if (!file)
        return -1;
    const off_t pos = ::ftello(file);
    return pos < 0 ? -1 : static_cast<int64_t>(pos);
}

int64_t Size(FILE* file)
{
    const int64_t old = Tell(file);
    if (old < 0)
        return -1;
    // Size is found by seeking to the end and telling; if the old position cannot be restored, the
    // size is dropped as -1.
    if (::fseeko(file, 0, SEEK_END) != 0)
        return -1;
    const int64_t size = Tell(file);
    if (!SeekTo(file, old))
        return -1;
    return size;
}

bool SeekTo(FILE* file, int64_t position)
{
    if (!file || position < 0)
        return false;
    if (::fseeko(file, static_cast<off_t>(position), SEEK_SET) != 0)
        return false;
    // Success is confirmed by reading the position back, not by fseeko's return alone.
    return Tell(file) == position;
}

int64_t Seek(FILE* file, int64_t offset, int whence)
{
    if (!file)
        return -1;
    // Any whence other than 1 or 2, negative values included, is taken as SEEK_SET.
    const int mode = whence == 1 ? SEEK_CUR : whence == 2 ? SEEK_END : SEEK_SET;
    if (::fseeko(file, static_cast<off_t>(offset), mode) != 0)
        return -1;
    return Tell(file);
}

size_t Read(FILE* file, void* buffer, size_t count)
{
    if (!file || !buffer || count == 0)
        return 0;
    return std::fread(buffer, 1, count, file);
}

size_t Write(FILE* file, const void* buffer, size_t count)
{
    if (!file || !buffer || count == 0)
        return 0;
    return std::fwrite(buffer, 1, count, file);
}

bool HasError(FILE* file)
{
    return file && std::ferror(file) != 0;
}

} // namespace Raw
} // namespace FileStream
} // namespace Brask
