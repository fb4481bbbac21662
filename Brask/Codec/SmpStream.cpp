/*
 * Provides the in-memory sample stream and the encoder's reader over any stream. CSmpStreamMemory
 * keeps an int array with a capacity, a length and a cursor; writes past the length zero the gap
 * first, so every sample below the length is defined. CSmpInput reads runs from a CSmpStream,
 * shifts them toward the target bit depth and folds positions past the loop end back into the
 * loop, so Get serves the looped timeline from its buffer.
 */
#include "Brask/Codec/SmpStream.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Brask {
namespace Codec {

// ---------------------------------------------------------------- CSmpStreamMemory

// The array is made on the first reservation or write: a damaged map may list a
// great many strokes, and a stream is made for each before any of them is
// decoded.
CSmpStreamMemory::CSmpStreamMemory() = default;

void CSmpStreamMemory::Grow(uint64_t required)
{
    if (required <= m_capacity)
        return;
    // Capacity doubles from at least kMinGrowth until it covers the request, then is capped at
    // kMaxSamples; a request above kMaxSamples is passed on as is, and Reserve throws for it.
    uint64_t capacity = std::max<uint64_t>(m_capacity, kMinGrowth);
    while (capacity < required)
        capacity *= 2;
    Reserve(std::min(capacity, std::max(required, kMaxSamples)));
}

void CSmpStreamMemory::Reserve(uint64_t count)
{
    if (count <= m_capacity)
        return;
    if (count > kMaxSamples)
        throw std::bad_alloc();
    const uint64_t capacity = count;
    std::unique_ptr<int[]> grown(new int[capacity]);
    // Only the first m_length samples are copied; the rest of the new array is uninitialised until
    // a writer zeroes or fills it.
    if (m_length > 0)
        std::memcpy(grown.get(), m_samples.get(), static_cast<size_t>(m_length) * sizeof(int));
    m_samples = std::move(grown);
    m_capacity = static_cast<unsigned>(capacity);
}

int& CSmpStreamMemory::operator[](unsigned index)
{
    // Any use at or past the length extends the stream, even when the caller only reads through
    // the returned reference.
    Grow(static_cast<uint64_t>(index) + 1);
    if (index >= m_length) {
        // Samples between the old length and index become part of the stream: zero them.
        std::fill(m_samples.get() + m_length, m_samples.get() + index + 1, 0);
        m_length = index + 1;
    }
    return m_samples[index];
}

CSmpStreamMemory& CSmpStreamMemory::operator<<(int sample)
{
    Grow(static_cast<uint64_t>(m_cursor) + 1);
    if (m_cursor > m_length)
        std::fill(m_samples.get() + m_length, m_samples.get() + m_cursor, 0);
    m_samples[m_cursor++] = sample;
    m_length = std::max(m_length, m_cursor);
    return *this;
}

unsigned CSmpStreamMemory::Write(const int* samples, unsigned count)
{
    WriteAt(m_cursor, samples, count);
    m_cursor += count;
    return m_cursor;
}

void CSmpStreamMemory::WriteAt(unsigned index, const int* samples, unsigned count)
{
    const uint64_t end = static_cast<uint64_t>(index) + count;
    Grow(end);
    if (index > m_length)
        std::fill(m_samples.get() + m_length, m_samples.get() + index, 0);
    if (count > 0)
        std::memcpy(m_samples.get() + index, samples, static_cast<size_t>(count) * sizeof(int));
    // The length only grows: with length 10, WriteAt(4, p, 3) keeps 10, while WriteAt(12, p, 3)
    // zeroes samples 10 and 11 and sets the length to 15.
    m_length = std::max<unsigned>(m_length, static_cast<unsigned>(end));
}

int* CSmpStreamMemory::GetWriteRoom(unsigned count)
{
    Grow(static_cast<uint64_t>(m_cursor) + count);
    if (m_cursor > m_length) // a gap reads as zeros, as with WriteAt
        std::fill(m_samples.get() + m_length, m_samples.get() + m_cursor, 0);
    // The pointer is valid only until the next call that can grow the array; the caller fills up
    // to count samples there and then calls CommitWrite, which moves the cursor and length without
    // copying.
    return m_samples.get() + m_cursor;
}

void CSmpStreamMemory::CommitWrite(unsigned count)
{
    m_length = std::max(m_length, m_cursor + count);
    m_cursor += count;
}

void CSmpStreamMemory::ReleaseSamples()
{
    m_samples.reset();
    m_capacity = 0;
    m_length = 0;
    m_cursor = 0;
}

unsigned CSmpStreamMemory::ReadAt(int* out, unsigned count, unsigned index) const
{
    if (index >= m_length)
        return 0;
    const unsigned n = std::min(count, m_length - index);
    if (n > 0)
        std::memcpy(out, m_samples.get() + index, static_cast<size_t>(n) * sizeof(int));
    return n;
}

unsigned CSmpStreamMemory::Read(int* out, unsigned count) const
{
    const unsigned n = ReadAt(out, count, m_cursor);
    m_cursor += n;
    return n;
}

// ---------------------------------------------------------------- CSmpInput

int CSmpInput::S_Width(int value)
{
    // Bits needed for the magnitude of v (or of ~v when negative), plus the sign.
    const uint32_t u = value < 0 ? ~static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    // Example: 5 (binary 101) gives 4, -6 (complement 5) gives 4, and 0 and -1 both give 1.
    int w = 1;
    for (uint32_t m = u; m != 0; m >>= 1)
        ++w;
    return w;
}

int CSmpInput::S_Shift(int value, int shift)
{
    // Left shifts go through unsigned so they wrap instead of overflowing; the left count is taken
    // modulo 32 and the right count is capped at 31.
    if (shift >= 0)
        return static_cast<int>(static_cast<uint32_t>(value) << (shift & 31));
    return value >> std::min(-shift, 31);
}

CSmpInput::CSmpInput(const CSmpStream& stream, int bufferCapacity, const SOptions& options)
    : m_stream(&stream),
      m_options(options),
      m_tgtBitDepth(options.reqTgtBitDepth),
      m_buffer(new int[static_cast<size_t>(std::max(bufferCapacity, 1))]),
      m_capacity(std::max(bufferCapacity, 1))
{
    CalculateNormFactors();
}

void CSmpInput::SetTgtBitDepth(int depth)
{
    if (depth < m_stream->GetSrcBitDepth()) {
        m_tgtBitDepth = depth;
        CalculateNormFactors();
    }
}

void CSmpInput::CalculateNormFactors()
{
    m_encodeShift = 0;
    switch (m_options.normEncode) {
    case kNormPeak: {
        const int w = S_Width(m_stream->GetSrcPeak());
        if (m_tgtBitDepth < w)
            m_encodeShift = m_tgtBitDepth - w;
        break;
    }
    case kNormBitDepth:
        if (m_tgtBitDepth < m_stream->GetSrcBitDepth())
            m_encodeShift = m_tgtBitDepth - m_stream->GetSrcBitDepth();
        break;
    default: break;
    }
    m_negShift = -m_encodeShift;
}

int CSmpInput::GetPeak_() const
{
    return S_Shift(m_stream->GetSrcPeak(), m_options.reqTgtBitDepth - m_stream->GetSrcBitDepth());
}

int CSmpInput::UnwindLoop(int position) const
{
    const int loopBegin = m_stream->GetLoopBegin();
    if (position <= loopBegin)
        return position;
    const int64_t length = static_cast<int64_t>(m_stream->GetLoopEnd()) - loopBegin;
    if (length <= 0)
        return position;
    // Example: with a loop from 100 to 150, position 170 gives 100 + 70 % 50 = 120; positions up
    // to the loop begin, or any position with an empty loop, pass through.
    return static_cast<int>(loopBegin + (static_cast<int64_t>(position) - loopBegin) % length);
}

void CSmpInput::Seek(int position)
{
    m_stream->Seek(static_cast<unsigned>(std::max(position, 0)));
    m_srcPos = position;
    m_buffered = 0;
    m_readIndex = 0;
}

int CSmpInput::ReadRun(int p, int maxCount)
{
    int* out = m_buffer.get() + m_buffered;
    const int64_t length = m_stream->GetLength();
    int count;
    if (p >= length) {
        // Past the stream: silence up to the loop end (where the timeline folds).
        const int loopEnd = m_stream->GetLoopEnd();
        // Past the end, silence runs only to the loop end, so that Get folds back there; with the
        // loop end at or before p, the whole request is filled with silence.
        count = (loopEnd > p) ? std::min(maxCount, loopEnd - p) : maxCount;
        std::fill(out, out + count, 0);
        return count;
    }
    // A run reads on to the stream's length, like one ReadAt from p; positions
    // before 0 are silence.
    count = static_cast<int>(std::min<int64_t>(maxCount, length - p));
    int k = 0;
    if (p < 0) {
        k = std::min(count, -p);
        std::fill(out, out + k, 0);
    }
    if (k < count)
        m_stream->ReadAt(out + k, static_cast<unsigned>(count - k), static_cast<unsigned>(p + k));
    if (m_encodeShift > 0) {
        for (int i = k; i < count; ++i)
            out[i] = static_cast<int>(static_cast<uint32_t>(out[i]) << m_encodeShift);
    } else if (m_negShift > 0) {
        const int s = std::min(m_negShift, 31);
        for (int i = k; i < count; ++i)
            out[i] >>= s;
    }
    return count;
}

const int* CSmpInput::Get(int n)
{
    if (m_readIndex + n < m_buffered) {
        const int* run = m_buffer.get() + m_readIndex;
        m_readIndex += n;
        return run;
    }
    // A refill starts at the first unread position folded into the loop and drops the unread rest;
    // n is cut to m_capacity, so only that many samples are valid.
    int p = UnwindLoop(m_srcPos + m_readIndex);
    m_srcPos = p;
    m_buffered = 0;
    m_readIndex = 0;
    n = std::min(n, m_capacity);
    while (m_buffered < n) {
        // Each pass asks for all the remaining room, not just n; a run stops at the stream end or
        // the loop end, and the next pass continues from the folded position.
        const int c = ReadRun(p, m_capacity - m_buffered);
        m_buffered += c;
        p = UnwindLoop(p + c);
    }
    m_readIndex = n;
    return m_buffer.get();
}

} // namespace Codec
} // namespace Brask
