// Sample streams: decoded audio as interleaved 32-bit integer samples with the
// stroke's boundaries (second start, loop begin, loop end), channel count,
// sample rate, source bit depth and peak. CSmpStreamMemory is the growable
// in-memory form; it allocates nothing until samples are reserved or written,
// so that the streams made up front for every stroke a map lists cost nothing
// until a stroke really decodes into them, and a decoder that knows a stroke's
// length reserves exactly that. CSmpInput is the encoder's read-only view of a stream: it
// scales samples to the target bit depth by a power-of-two shift and presents
// the stroke as an endless timeline in which every position past the loop
// begin wraps into the loop, delivered in runs from its own buffer.
//
// Boundaries count interleaved samples (twice the frame index in stereo).
//
// Limits: CSmpInput never reads outside the stream: timeline positions before
// 0 or at or past the stream's length deliver the value 0. A loop of zero or
// negative length does not wrap (the encoder refuses such loops before it reads).
//
// Threads: a stream belongs to one stroke and one thread at a time. A CSmpInput
// takes the options of the encoding it serves (requested depth, normalisation
// mode) when it is made; each encoder holds its own, so encodings in one
// process do not affect each other.
#pragma once

#include <cstdint>
#include <memory>

namespace Brask {
namespace Codec {

struct SSmpAttributes {
    int32_t sampleRate = 0;  // samples per second per channel
    int32_t channelCnt = 0;  // 1 or 2
    int32_t srcBitDepth = 0; // bit depth the sample values use
    int32_t secondStart = 0; // interleaved sample index of the second start
    int32_t loopBegin = 0;   // interleaved sample index of the loop start
    int32_t loopEnd = 0;     // interleaved sample index of the loop end = the stroke's end
    int32_t srcPeak = 0;     // sample value of largest magnitude, signed
};

class CSmpStream {
public:
    virtual ~CSmpStream() = default;

    int GetStart() const { return 0; }
    int GetSecondStart() const { return m_attr.secondStart; }
    int GetLoopBegin() const { return m_attr.loopBegin; }
    int GetLoopEnd() const { return m_attr.loopEnd; }
    int GetEnd() const { return m_attr.loopEnd; }
    int GetChannelCnt() const { return m_attr.channelCnt; }
    int GetSrcPeak() const { return m_attr.srcPeak; }
    int GetSrcBitDepth() const { return m_attr.srcBitDepth; }
    int GetSampleRate() const { return m_attr.sampleRate; }
    const SSmpAttributes& GetAttributes() const { return m_attr; }
    void SetAttributes(const SSmpAttributes& attr) { m_attr = attr; }

    virtual unsigned Tell() const = 0;
    virtual void Seek(unsigned position) const = 0;
    // Writable access; the stream grows to index + 1 samples when needed.
    virtual int& operator[](unsigned index) = 0;
    virtual CSmpStream& operator<<(int sample) = 0;
    virtual unsigned GetLength() const = 0;
    // Room for count samples in all, made at once; a stream that has no use
    // for it ignores it.
    virtual void Reserve(uint64_t /*count*/) {}
    // Copies count samples at the cursor and advances it; returns the new cursor.
    virtual unsigned Write(const int* samples, unsigned count) = 0;
    virtual void WriteAt(unsigned index, const int* samples, unsigned count) = 0;
    // Room for count samples at the cursor, for a producer to fill in place
    // instead of copying them in; CommitWrite(count) then takes them and
    // advances the cursor. Null when the stream lends no memory (use Write).
    virtual int* GetWriteRoom(unsigned /*count*/) { return nullptr; }
    virtual void CommitWrite(unsigned /*count*/) {}
    // Frees the samples once nothing will read them again (length 0 after);
    // the attributes stay. A stream that holds no memory ignores it.
    virtual void ReleaseSamples() {}
    // Copies up to count samples from index; returns the number copied.
    virtual unsigned ReadAt(int* out, unsigned count, unsigned index) const = 0;
    virtual unsigned Read(int* out, unsigned count) const = 0;
    // Read access without range check.
    virtual int operator[](unsigned index) const = 0;

private:
    SSmpAttributes m_attr;
};

class CSmpStreamMemory : public CSmpStream {
public:
    // Growth without a reservation starts at this many samples and doubles.
    static constexpr unsigned kMinGrowth = 4096;
    // Refuse to grow past 2^31 samples: such a length never comes from a
    // stroke and would only come from a damaged count.
    static constexpr uint64_t kMaxSamples = 0x80000000ull;

    CSmpStreamMemory();

    unsigned Tell() const override { return m_cursor; }
    void Seek(unsigned position) const override { m_cursor = position; }
    int& operator[](unsigned index) override;
    CSmpStreamMemory& operator<<(int sample) override;
    unsigned GetLength() const override { return m_length; }
    // Exactly count samples of room (more only when more are held already);
    // throws std::bad_alloc past kMaxSamples.
    void Reserve(uint64_t count) override;
    unsigned Write(const int* samples, unsigned count) override;
    void WriteAt(unsigned index, const int* samples, unsigned count) override;
    int* GetWriteRoom(unsigned count) override;
    void CommitWrite(unsigned count) override;
    void ReleaseSamples() override;
    unsigned ReadAt(int* out, unsigned count, unsigned index) const override;
    unsigned Read(int* out, unsigned count) const override;
    // index < GetLength().
    int operator[](unsigned index) const override { return m_samples[index]; }

    // The room allocated, in samples.
    unsigned GetCapacity() const { return m_capacity; }
    // The samples [0, GetLength()), for readers that take them in bulk; null
    // while no room has been reserved or written.
    const int* GetData() const { return m_samples.get(); }

    // Room for required samples, doubling (from kMinGrowth); throws
    // std::bad_alloc past kMaxSamples.
    void Grow(uint64_t required);

private:
    std::unique_ptr<int[]> m_samples;
    unsigned m_capacity = 0;
    unsigned m_length = 0;
    mutable unsigned m_cursor = 0;
};

class CSmpInput {
public:
    enum ENormalizeEncode : int {
        kNormBitDepth = 0, // scale by source bit depth
        kNormNone = 1,     // no scaling
        kNormPeak = 2,     // scale by peak
    };

    // The settings of one encoding that every input of it scales by: the
    // requested target bit depth and the normalisation mode. The encoder sets
    // them from its options.
    struct SOptions {
        int reqTgtBitDepth = 24;
        ENormalizeEncode normEncode = kNormPeak;

        void SetReqTgtBitDepth(int depth) { reqTgtBitDepth = depth; }
        void SetNormalizeMode(ENormalizeEncode mode) { normEncode = mode; }
        int GetReqTgtFullScale() const { return 1 << (reqTgtBitDepth - 1); }
    };

    CSmpInput(const CSmpStream& stream, int bufferCapacity, const SOptions& options);
    CSmpInput(const CSmpInput&) = delete;
    CSmpInput& operator=(const CSmpInput&) = delete;

    int GetTgtBitDepth() const { return m_tgtBitDepth; }
    int GetEncodeShift() const { return m_encodeShift; }
    const CSmpStream& GetStream() const { return *m_stream; }

    // Lowers the target depth; depths not below the source bit depth are ignored.
    void SetTgtBitDepth(int depth);
    void CalculateNormFactors();
    const SOptions& GetOptions() const { return m_options; }
    // The source peak moved to the encoding's requested target depth.
    int GetPeak_() const;

    int UnwindLoop(int position) const;
    int Tell() const { return UnwindLoop(m_srcPos + m_readIndex); }
    void Seek(int position);
    // n consecutive samples of the unwound timeline, valid until the next Get
    // or Seek; n must not exceed the buffer capacity.
    const int* Get(int n);

    // Two's-complement width of a value: smallest n >= 1 with -2^(n-1) <= v < 2^(n-1).
    static int S_Width(int value);
    // v shifted left by shift (right, arithmetically, when negative).
    static int S_Shift(int value, int shift);

private:
    // Fills buffer[buffered, buffered + count) from timeline position p, which
    // runs on in the stream up to its length; returns the number delivered (>= 1).
    int ReadRun(int p, int maxCount);

    const CSmpStream* m_stream;
    SOptions m_options;
    int m_tgtBitDepth;
    int m_encodeShift = 0;
    int m_negShift = 0;
    std::unique_ptr<int[]> m_buffer;
    int m_capacity;
    int m_buffered = 0;
    int m_readIndex = 0;
    int m_srcPos = 0;
};

} // namespace Codec
} // namespace Brask
