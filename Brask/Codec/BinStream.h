// Buffered random-access byte stream under every section reader and writer and
// under the coded audio. One 4096-byte window is filled from, and written back
// to, a back end through three virtual operations; the per-byte path is inline
// and makes a virtual call only once per window. All multi-byte values are
// big-endian.
//
// Invariants: pos <= kWindowSize (equal only when reads used up the window; a
// put moves on first); bytes [0, valid) of the window mirror the back end at
// base; bytes [0, pos) are written back when dirty. A get at or past the
// end of the back end yields 0 and never reads outside the window's valid part.
//
// Threads: a stream object belongs to one thread at a time, even for const
// reads (the window is mutable). Readers sharing bytes use separate views.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

namespace Brask {
namespace Codec {

class CBinStream {
public:
    static constexpr int kWindowSize = 4096;

    CBinStream() = default;
    virtual ~CBinStream() = default;
    CBinStream(const CBinStream&) = delete;
    CBinStream& operator=(const CBinStream&) = delete;

    virtual int GetSize() const = 0;
    virtual void WriteBuffer(const uint8_t* src, int len, int index) = 0;
    virtual int ReadBuffer(int index, int len, uint8_t* dst) const = 0;

    uint32_t Tell() const { return m_base + m_pos; }

    // Moving inside the window read last needs no back-end call. Pending puts
    // are written back before any other move, also a move back inside the
    // window: write-back stores [0, pos), so moving pos back first would drop
    // the puts behind it.
    void Seek(uint32_t position) const
    {
        if (!m_dirty && position >= m_base && position < m_base + static_cast<uint32_t>(m_valid)) {
            m_pos = position - m_base;
            return;
        }
        if (m_dirty)
            WriteBack();
        m_pos = 0;
        m_base = position;
        m_valid = 0;
    }

    uint8_t GetU8() const
    {
        if (m_pos >= static_cast<uint32_t>(m_valid)) {
            Refill();
            if (m_valid <= 0) {
                ++m_pos; // past the end: the position still advances
                return 0;
            }
        }
        return m_window[m_pos++];
    }

    uint32_t GetU16() const
    {
        uint32_t v = GetU8();
        return (v << 8) | GetU8();
    }
    uint32_t GetU24() const
    {
        uint32_t v = GetU16();
        return (v << 8) | GetU8();
    }
    int32_t GetS24() const
    {
        uint32_t v = GetU24();
        return static_cast<int32_t>(v ^ 0x800000u) - 0x800000;
    }
    uint32_t GetU32() const
    {
        uint32_t v = GetU16();
        return (v << 16) | GetU16();
    }
    int32_t GetS32() const { return static_cast<int32_t>(GetU32()); }
    float GetFloat() const
    {
        uint32_t bits = GetU32();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }

    void PutU8(uint8_t b)
    {
        // No window yet, or reads used up the whole window: the put starts
        // the next one (after writing back earlier puts, if any).
        if (m_pos >= m_putLimit)
            MoveOn();
        m_window[m_pos++] = b;
        m_dirty = true;
        if (m_pos == static_cast<uint32_t>(kWindowSize))
            WriteBack();
    }
    void PutU16(uint32_t v)
    {
        PutU8(static_cast<uint8_t>(v >> 8));
        PutU8(static_cast<uint8_t>(v));
    }
    void PutU24(uint32_t v)
    {
        PutU8(static_cast<uint8_t>(v >> 16));
        PutU16(v);
    }
    void PutU32(uint32_t v)
    {
        PutU16(v >> 16);
        PutU16(v);
    }

    // Appends all of src at the current position; src's position is restored.
    void PutStream(const CBinStream& src);

    // Writes pending puts to the back end (the window then starts empty at the
    // current position).
    void Flush() const
    {
        if (m_dirty)
            WriteBack();
    }
    bool IsDirty() const { return m_dirty; }

protected:
    void WriteBack() const;
    void Refill() const;
    // Starts an empty window at the current position.
    void MoveOn() const;
    // The window is made on its first use: a stream that is only assigned
    // bytes and copied whole never needs one.
    void MakeWindow() const;

private:
    mutable uint32_t m_pos = 0;
    mutable uint32_t m_base = 0;
    mutable int32_t m_valid = 0;
    mutable bool m_dirty = false;
    mutable uint32_t m_putLimit = 0; // kWindowSize once the window exists
    mutable std::unique_ptr<uint8_t[]> m_window;
};

// Growable in-memory back end, doubling from 64 KiB.
class CBinStreamMemory : public CBinStream {
public:
    static constexpr int kInitialCapacity = 65536;

    CBinStreamMemory();
    // Starts with the given room (0: nothing allocated until the first write
    // or Assign), for streams that will be assigned their bytes.
    explicit CBinStreamMemory(int initialCapacity);
    ~CBinStreamMemory() override;

    int GetSize() const override;
    void WriteBuffer(const uint8_t* src, int len, int index) override;
    int ReadBuffer(int index, int len, uint8_t* dst) const override;

    // The bytes, still owned by the stream; pending puts are written first.
    const uint8_t* GetBuffer() const;
    // Takes ownership of an array of len bytes (allocated with new[]).
    void Assign(uint8_t* data, unsigned len);
    void Assign(std::unique_ptr<uint8_t[]> data, unsigned len) { Assign(data.release(), len); }
    int GetCapacity() const { return m_capacity; }

private:
    void Grow(int64_t requiredSize);

    int m_size = 0;
    int m_capacity = 0;
    std::unique_ptr<uint8_t[]> m_data;
};

} // namespace Codec
} // namespace Brask
