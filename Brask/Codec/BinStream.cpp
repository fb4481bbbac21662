#include "Brask/Codec/BinStream.h"

#include <algorithm>
#include <new>

namespace Brask {
namespace Codec {

void CBinStream::WriteBack() const
{
    // The window is logically part of the stream's state; writing it back is
    // how a const read moves on, so the back end is reached through a const cast.
    const_cast<CBinStream*>(this)->WriteBuffer(m_window.get(), static_cast<int>(m_pos), static_cast<int>(m_base));
    m_dirty = false;
    m_base += m_pos;
    m_pos = 0;
    m_valid = 0; // the window no longer mirrors the back end at the new base
}

void CBinStream::MakeWindow() const
{
    if (!m_window) {
        m_window.reset(new uint8_t[kWindowSize]);
        m_putLimit = kWindowSize;
    }
}

void CBinStream::MoveOn() const
{
    MakeWindow();
    if (m_pos < static_cast<uint32_t>(kWindowSize))
        return; // the window was only just made
    if (m_dirty) {
        WriteBack();
        return;
    }
    m_base += m_pos;
    m_pos = 0;
    m_valid = 0;
}

void CBinStream::Refill() const
{
    if (m_dirty)
        WriteBack();
    m_base += m_pos;
    m_pos = 0;
    MakeWindow();
    m_valid = ReadBuffer(static_cast<int>(m_base), kWindowSize, m_window.get());
    if (m_valid < 0)
        m_valid = 0;
}

void CBinStream::PutStream(const CBinStream& src)
{
    // Block copy between the back ends: the source's window and position are
    // left alone (its pending puts are written out by GetSize), and this
    // stream's window is written back first so the bytes land at Tell().
    const int n = src.GetSize();
    if (n <= 0)
        return;
    Flush();
    constexpr int kBlock = 65536;
    std::unique_ptr<uint8_t[]> block(new uint8_t[kBlock]);
    for (int done = 0; done < n;) {
        const int want = std::min(kBlock, n - done);
        const int got = src.ReadBuffer(done, want, block.get());
        if (got <= 0)
            break;
        WriteBuffer(block.get(), got, static_cast<int>(m_base));
        m_base += static_cast<uint32_t>(got);
        done += got;
    }
}

CBinStreamMemory::CBinStreamMemory() : CBinStreamMemory(kInitialCapacity) {}

CBinStreamMemory::CBinStreamMemory(int initialCapacity)
    : m_capacity(std::max(initialCapacity, 0)), m_data(m_capacity > 0 ? new uint8_t[m_capacity] : nullptr)
{
}

CBinStreamMemory::~CBinStreamMemory()
{
    Flush();
}

int CBinStreamMemory::GetSize() const
{
    Flush();
    return m_size;
}

void CBinStreamMemory::Grow(int64_t requiredSize)
{
    if (requiredSize > 0x7FFFFFFF)
        throw std::bad_alloc();
    while (m_capacity < requiredSize) {
        const int64_t newCapacity = std::max<int64_t>(static_cast<int64_t>(m_capacity) * 2, kInitialCapacity);
        const int capped = static_cast<int>(std::min<int64_t>(newCapacity, 0x7FFFFFFF));
        std::unique_ptr<uint8_t[]> grown(new uint8_t[capped]);
        if (m_capacity > 0)
            std::memcpy(grown.get(), m_data.get(), static_cast<size_t>(m_capacity));
        m_data = std::move(grown);
        m_capacity = capped;
    }
}

void CBinStreamMemory::WriteBuffer(const uint8_t* src, int len, int index)
{
    if (len <= 0 || index < 0)
        return;
    const int64_t end = static_cast<int64_t>(index) + len;
    Grow(end);
    std::memcpy(m_data.get() + index, src, static_cast<size_t>(len));
    if (end > m_size)
        m_size = static_cast<int>(end);
}

int CBinStreamMemory::ReadBuffer(int index, int len, uint8_t* dst) const
{
    if (index < 0 || index >= m_size || len <= 0)
        return 0;
    const int n = std::min(len, m_size - index);
    std::memcpy(dst, m_data.get() + index, static_cast<size_t>(n));
    return n;
}

const uint8_t* CBinStreamMemory::GetBuffer() const
{
    Flush();
    return m_data.get();
}

void CBinStreamMemory::Assign(uint8_t* data, unsigned len)
{
    m_data.reset(data);
    m_size = static_cast<int>(len);
    m_capacity = static_cast<int>(len);
}

} // namespace Codec
} // namespace Brask
