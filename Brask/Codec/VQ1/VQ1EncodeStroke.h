// Coding of one stroke by the VQ1 encoder: a search over block plans.
//
// Phase 0 lays the stroke out in three segments on the encoder's timeline
// (start, second start, loop), lengthening short segments to the minimum and
// growing a short loop by whole loop lengths. Phase 1 plans the blocks chunk
// by chunk (two chunks alive at a time) and the history checks them for
// density and pads the loop segment to the granule. When a plan fails the
// loop is repeated once more, or the target bit depth is lowered and the
// layout redone. Phase 2 recomputes each planned block's residuals from the
// same samples and packs them, block by block, behind their headers.
//
// Word packing: values keep their low w bits, most significant bit first,
// contiguous across words; the last word is padded with zero bits. Words of
// 25 or more bits are put as 4 bytes, 17 to 24 bits as 3, others as 2.
//
// Threads: a CStrokeCoder belongs to one stroke on one thread; it reports to a
// shared, thread-safe progress sink and polls its quit flag.
#pragma once

#include "Brask/Codec/BinStream.h"
#include "Brask/Codec/SmpStream.h"
#include "Brask/Codec/VQ1/VQ1Analysis.h"
#include "Brask/Thread/StopRequest.h"

#include <memory>

namespace Brask {
namespace Codec {
namespace VQ1 {

// Block header writers (the stop header: linear, width 1, order 0).
void WriteHdr(const SMetric& metric, CBinStream* stream, int linear, int loopStart, int width, int order, int count);
void WriteStopHdr(const SMetric& metric, CBinStream* stream, int count);

// Packs n values of width w into words of the metric's wordBits; returns the
// number of words put (none for n = 0).
int WriteChunk(const SMetric& metric, CBinStream* stream, int w, const int32_t* values, int n);

// Growable byte array that coded words are appended to; its bytes are handed
// to a memory stream when the stroke is done.
class CByteSink {
public:
    void PutWord(uint32_t word, int bytes)
    {
        Reserve(m_size + 4);
        uint8_t* p = m_data.get() + m_size;
        switch (bytes) {
        case 4: *p++ = static_cast<uint8_t>(word >> 24); [[fallthrough]];
        case 3: *p++ = static_cast<uint8_t>(word >> 16); [[fallthrough]];
        case 2:
            *p++ = static_cast<uint8_t>(word >> 8);
            *p = static_cast<uint8_t>(word);
            break;
        default: break;
        }
        m_size += static_cast<size_t>(bytes);
    }
    // Room for size bytes in all, growing by doubling (from 4 KiB).
    void Reserve(size_t size);
    // Room for exactly size bytes in all, for a size known in advance.
    void ReserveExactly(size_t size);
    // Room for bytes more at the end, to be filled through End and Advance.
    uint8_t* Claim(size_t bytes)
    {
        Reserve(m_size + bytes);
        return m_data.get() + m_size;
    }
    void Advance(size_t bytes) { m_size += bytes; }
    size_t GetSize() const { return m_size; }
    const uint8_t* GetData() const { return m_data.get(); }
    // Hands the bytes to a fresh memory stream.
    void MoveTo(CBinStreamMemory* stream);

private:
    std::unique_ptr<uint8_t[]> m_data;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

// Packs values MSB-first into words of wordBits bits.
class CWordPacker {
public:
    CWordPacker(CByteSink& sink, int wordBits);
    void Put(const int32_t* values, int n, int w);
    // Puts a partly filled word; returns the words put since construction.
    int Finish();

private:
    template <int kBytes>
    void PutWords(const int32_t* values, int n, int w);

    CByteSink& m_sink;
    int m_wordBits;
    int m_wordBytes;
    uint64_t m_wordMask;
    uint64_t m_acc = 0;
    int m_held = 0;
    int m_words = 0;
};

struct SStrokeCoding {
    const SMetric* metric = nullptr;
    int tgtBitDepth = SMetric::kNomTgtBitDepth;
    bool fixedWidth = false;
    bool noCompress = false;
    bool loop = false; // the stroke attributes' loop flag
    int strokeId = 0;
    CProgress* progress = nullptr;
};

class CStrokeCoder {
public:
    CStrokeCoder(const SStrokeCoding& coding, CSmpInput& input);

    // Codes the stroke into out (a fresh stream) and fills the word offsets of
    // aux. Throws CSmpEncode::EException.
    void Encode(CBinStreamMemory* out, SAuxStrokeInfo* aux);

    // The phases, public for tests.
    void Phase0();
    void Phase1();
    void Phase2(CByteSink& sink);

    const CHistory& GetHistory() const { return m_history; }
    CHistory& GetHistory() { return m_history; }
    // Chunk sizes read by the last phase 1 (the read-ahead chunk included).
    const std::vector<int>& GetChunkSizes() const { return m_chunkSizes; }
    void RecordChunkSizes(bool on) { m_recordChunks = on; }

private:
    // Quit through the progress sink, or a stop of the whole process.
    bool IsQuit() const
    {
        return (m_coding.progress && m_coding.progress->IsQuit()) || Brask::Thread::IsStopRequested();
    }
    void Progress(double percent) const
    {
        if (m_coding.progress)
            m_coding.progress->OnProgress(percent);
    }

    SStrokeCoding m_coding;
    const SMetric& m_metric;
    CSmpInput& m_input;
    int m_channelCnt;
    int m_nominal;    // N: nominal chunk samples
    int m_extra;      // X: extra samples a chunk may absorb
    int m_minSegment; // M: minimum segment length
    CHistory m_history;
    std::vector<int> m_chunkSizes;
    bool m_recordChunks = false;
};

} // namespace VQ1
} // namespace Codec
} // namespace Brask
