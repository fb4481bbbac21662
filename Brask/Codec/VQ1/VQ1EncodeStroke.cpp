/*
 * Turns one stroke's samples into a packed stream of block headers and residual words. Encode
 * loops: Phase0 lays out the segment ends, Phase1 plans blocks chunk by chunk into the history,
 * and the history's Expand judges the plan. A failing plan is retried with the loop repeated, or
 * the target depth is lowered and the layout redone. A passing plan goes to Phase2, which reads
 * the same samples again from the saved input position and packs each block's chosen level through
 * a fresh CWordPacker into a CByteSink sized from the plan. CWordPacker keeps a 64-bit accumulator
 * and uses width-specialised PackGroups instances when the word bits fill their bytes exactly.
 */
#include "Brask/Codec/VQ1/VQ1EncodeStroke.h"

#include "Brask/Codec/VQ1/VQ1Cpu.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

namespace Brask {
namespace Codec {
namespace VQ1 {

namespace {

// Example: 24-bit words are put as 3 bytes, and 12-bit words as 2 bytes with the top 4 bits zero.
int PutBytesForWordBits(int wordBits)
{
    if (wordBits >= 25)
        return 4;
    if (wordBits >= 17)
        return 3;
    return 2;
}

[[noreturn]] void Throw(CSmpEncode::EException e)
{
    throw e;
}

} // namespace

// ---------------------------------------------------------------- headers and words

void WriteHdr(const SMetric& metric, CBinStream* stream, int linear, int loopStart, int width, int order, int count)
{
    // Any positive linear or loopStart counts as set.
    CBlockHdr(linear > 0, loopStart > 0, width, order, count).Write(metric, stream);
}

void WriteStopHdr(const SMetric& metric, CBinStream* stream, int count)
{
    WriteHdr(metric, stream, 1, 0, 1, 0, count);
}

int WriteChunk(const SMetric& metric, CBinStream* stream, int w, const int32_t* values, int n)
{
    // Words are packed into a temporary sink and then copied to the stream byte by byte. Example:
    // wordBits 16, w 5, n 5 is 25 bits, so 2 words, the second padded with 7 zero bits.
    CByteSink sink;
    CWordPacker packer(sink, metric.wordBits);
    packer.Put(values, n, w);
    const int words = packer.Finish();
    const uint8_t* p = sink.GetData();
    for (size_t i = 0; i < sink.GetSize(); ++i)
        stream->PutU8(p[i]);
    return words;
}

void CByteSink::Reserve(size_t size)
{
    if (size <= m_capacity)
        return;
    // Example: from empty, a request for 10000 bytes grows 4096 to 8192 to 16384.
    size_t capacity = std::max<size_t>(m_capacity, 4096);
    while (capacity < size)
        capacity *= 2;
    ReserveExactly(capacity);
}

void CByteSink::ReserveExactly(size_t size)
{
    if (size <= m_capacity)
        return;
    const size_t capacity = size;
    // The cap keeps the size within what MoveTo passes to the stream as unsigned.
    if (capacity > 0x7FFFFFFF)
        throw std::bad_alloc();
    // The new bytes beyond m_size are left uninitialised. Only the bytes already filled are
    // copied.
    std::unique_ptr<uint8_t[]> grown(new uint8_t[capacity]);
    if (m_size > 0)
        std::memcpy(grown.get(), m_data.get(), m_size);
    m_data = std::move(grown);
    m_capacity = capacity;
}

void CByteSink::MoveTo(CBinStreamMemory* stream)
{
    // An empty sink leaves the stream untouched rather than assigning zero bytes.
    if (m_size == 0)
        return;
    // The buffer is moved out, so the sink is left empty with no capacity and can be grown again.
    stream->Assign(std::move(m_data), static_cast<unsigned>(m_size));
    m_size = 0;
    m_capacity = 0;
}

// The word width is clamped to 1..32, and the mask is built from the clamped width. The byte count
// uses the unclamped value, and widths above 32 still map to 4 bytes.
CWordPacker::CWordPacker(CByteSink& sink, int wordBits)
    : m_sink(sink),
      m_wordBits(std::min(std::max(wordBits, 1), 32)),
      m_wordBytes(PutBytesForWordBits(wordBits)),
      m_wordMask((uint64_t(1) << m_wordBits) - 1)
{
}

namespace {

template <int kBytes>
inline uint8_t* EmitWord(uint8_t* p, uint32_t word)
{
    // kBytes is a template constant, so these tests fold away and the word is written big-endian
    // with no branches.
    if (kBytes == 4)
        *p++ = static_cast<uint8_t>(word >> 24);
    if (kBytes >= 3)
        *p++ = static_cast<uint8_t>(word >> 16);
    *p++ = static_cast<uint8_t>(word >> 8);
    *p++ = static_cast<uint8_t>(word);
    return p;
}

// Packs values of w bits into words of wordBits bits, kBytes bytes each, at p;
// returns the end of the words written. kB and kW, where not 0, are the word
// and value widths as constants, so that a group's steps are unrolled.
//
// Values go in by groups that fill at most a word (g * w <= B): a group is put
// together apart from the accumulator, so that the accumulator's chain of
// shifts is one step per group instead of one per value. held < B <= 32
// before each group, so acc holds under 2 * B <= 64 bits and gives at most
// one word per group.
template <int kBytes, int kB, int kW>
uint8_t* PackGroups(const int32_t* values, int n, int wordBits, int w, uint64_t& accIO, int& heldIO, uint8_t* p)
{
    const int B = kB != 0 ? kB : wordBits;
    const int W = kW != 0 ? kW : w;
    const uint64_t valueMask = (uint64_t(1) << W) - 1;
    const uint64_t wordMask = (uint64_t(1) << B) - 1;
    // Example: B 16, W 5 gives g 3 and gw 15. The first group leaves held 15. The second brings
    // held to 30, emits the top 16 bits and leaves held 14.
    const int g = B / W;
    const int gw = g * W;
    uint64_t acc = accIO;
    int held = heldIO;
    int i = 0;
    // Bits above held are not masked off. They move out of the top of acc, and only the low held
    // bits matter.
    for (; i + g <= n; i += g) {
        uint64_t group = 0;
        for (int k = 0; k < g; ++k)
            group = (group << W) | (static_cast<uint32_t>(values[i + k]) & valueMask);
        acc = (acc << gw) | group;
        held += gw;
        if (held >= B) {
            held -= B;
            p = EmitWord<kBytes>(p, static_cast<uint32_t>((acc >> held) & wordMask));
        }
    }
    // The values left after the last full group go in one at a time.
    for (; i < n; ++i) {
        acc = (acc << W) | (static_cast<uint32_t>(values[i]) & valueMask);
        held += W;
        if (held >= B) {
            held -= B;
            p = EmitWord<kBytes>(p, static_cast<uint32_t>((acc >> held) & wordMask));
        }
    }
    // The leftover bits are written back, so the next Put continues inside the same partly filled
    // word.
    accIO = acc;
    heldIO = held;
    return p;
}

using TPack = uint8_t* (*)(const int32_t*, int, int, int, uint64_t&, int&, uint8_t*);

// A block header holds widths 1 to 16; for words that fill their bytes there
// is a packer per width.
constexpr int kFixedWidths = 16;

template <int kBytes, int... Ws>
constexpr std::array<TPack, sizeof...(Ws)> MakePackers(std::integer_sequence<int, Ws...>)
{
    // Entry w - 1 is PackGroups with B = 8 * kBytes and W = w as constants, so the group loop for
    // each width can be unrolled.
    return {{&PackGroups<kBytes, 8 * kBytes, Ws + 1>...}};
}

template <int kBytes>
constexpr std::array<TPack, kFixedWidths>
    kPackers = MakePackers<kBytes>(std::make_integer_sequence<int, kFixedWidths>());

} // namespace

template <int kBytes>
void CWordPacker::PutWords(const int32_t* values, int n, int w)
{
    const int B = m_wordBits;
    // At most one word per value when w <= B; room for all of them up front.
    const size_t maxWords = (static_cast<size_t>(m_held) + static_cast<size_t>(n) * w) / B + 1;
    uint8_t* const start = m_sink.Claim(maxWords * kBytes);
    // The table applies only when the word fills its bytes, for example 16-bit words in 2 bytes.
    // Other cases, such as 20-bit words in 3 bytes, use the generic instance with runtime widths.
    uint8_t* const end = B == 8 * kBytes && w <= kFixedWidths
        ? kPackers<kBytes>[static_cast<size_t>(w - 1)](values, n, B, w, m_acc, m_held, start)
        : PackGroups<kBytes, 0, 0>(values, n, B, w, m_acc, m_held, start);
    const size_t written = static_cast<size_t>(end - start);
    m_sink.Advance(written);
    m_words += static_cast<int>(written / kBytes);
}

void CWordPacker::Put(const int32_t* values, int n, int w)
{
    // Out-of-range widths and empty input put nothing and are not reported.
    if (w <= 0 || w > 32 || n <= 0)
        return;
    if (w <= m_wordBits) {
        switch (m_wordBytes) {
        case 4: PutWords<4>(values, n, w); return;
        case 3: PutWords<3>(values, n, w); return;
        default: PutWords<2>(values, n, w); return;
        }
    }
    // Values wider than a word (never in a block): bit by bit through the accumulator.
    const uint64_t valueMask = (uint64_t(1) << w) - 1;
    // The while is there because, with a small word width, one value can yield several words. acc
    // stays under 64 bits because held < wordBits <= 32 and w <= 32.
    for (int i = 0; i < n; ++i) {
        m_acc = (m_acc << w) | (static_cast<uint32_t>(values[i]) & valueMask);
        m_held += w;
        while (m_held >= m_wordBits) {
            m_held -= m_wordBits;
            m_sink.PutWord(static_cast<uint32_t>((m_acc >> m_held) & m_wordMask), m_wordBytes);
            ++m_words;
        }
    }
}

int CWordPacker::Finish()
{
    if (m_held > 0) {
        // The remaining bits are moved to the top of the word. Example: 9 bits held of 16 are
        // shifted left by 7, leaving 7 zero bits at the bottom.
        m_sink.PutWord(static_cast<uint32_t>((m_acc << (m_wordBits - m_held)) & m_wordMask), m_wordBytes);
        ++m_words;
        m_held = 0;
        m_acc = 0;
    }
    // The word count is not reset, so it keeps counting from construction.
    return m_words;
}

// ---------------------------------------------------------------- CStrokeCoder

CStrokeCoder::CStrokeCoder(const SStrokeCoding& coding, CSmpInput& input)
    : m_coding(coding),
      m_metric(*coding.metric),
      m_input(input),
      m_channelCnt(input.GetStream().GetChannelCnt()),
      m_nominal(m_metric.chunkFrames * m_channelCnt),
      m_extra((m_metric.maxChunkFrames - m_metric.chunkFrames) * m_channelCnt),
      m_minSegment(m_metric.maxChunkFrames > m_metric.chunkFrames
                       ? (m_metric.chunkFrames / (m_metric.maxChunkFrames - m_metric.chunkFrames)) * m_nominal
                       : m_nominal),
      m_history(*coding.metric, m_nominal, coding.progress, coding.strokeId)
{
}

void CStrokeCoder::Phase0()
{
    Progress(0.0);
    // These fields record the chunk sizes and peak the plan was made with.
    m_history.nomChunkSamples = m_nominal;
    m_history.extraChunkSamples = m_extra;
    m_history.peak = m_input.GetPeak_();
    m_history.phase0Done = 1;

    const CSmpStream& s = m_input.GetStream();
    const int c = m_channelCnt;
    const int M = m_minSegment;
    // Positions count interleaved samples, which is why frame offsets are multiplied by the
    // channel count.
    int64_t e0 = s.GetSecondStart();
    int64_t e1, e2;
    const int64_t loopLen = static_cast<int64_t>(s.GetLoopEnd()) - s.GetLoopBegin();
    if (m_coding.loop) {
        if (loopLen <= 0)
            Throw(CSmpEncode::kInvalidLoop);
        // The coded loop starts kLoopOffsetFrames after the loop begin and, by
        // the wrap, still covers one loop length; the decoder moves the points back.
        e1 = static_cast<int64_t>(s.GetLoopBegin()) + kLoopOffsetFrames * c;
        e2 = static_cast<int64_t>(s.GetEnd()) + kLoopOffsetFrames * c;
    } else {
        // Without a loop, the third segment is empty and never grows.
        e1 = e2 = s.GetEnd();
    }
    // Segments must not run backwards.
    if (e0 < 0 || e1 < e0 || e2 < e1)
        Throw(CSmpEncode::kInvalidLoop);
    // A second start closer than M to the start is refused when another segment follows it.
    if (e0 > 0 && e0 < M && e1 != e0)
        Throw(CSmpEncode::kSecondStartTooClose);

    // Only reachable when e1 == e0. All ends move by d so the first segment is exactly M long.
    // Example: M 2048, e0 1000 gives d 1048.
    if (e0 > 0 && e0 < M) {
        const int64_t d = M - e0;
        e0 += d;
        e1 += d;
        e2 += d;
    }
    // Lengthening the second segment pushes the loop end by the same amount, so the loop keeps its
    // length.
    if (e1 - e0 > 0 && e1 - e0 < M) {
        const int64_t d = M - (e1 - e0);
        e1 += d;
        e2 += d;
    }
    if (e2 - e1 > 0) {
        // loopLen > 0 was checked for loops, so this ends. Example: M 2048, a 600-sample loop
        // grows 600, 1200, 1800, 2400.
        while (e2 - e1 < M)
            e2 += loopLen;
    }
    // Offsets and counts are 32-bit on the stream; such lengths never come from a stroke.
    if (e2 > 0x3FFFFFFF)
        Throw(CSmpEncode::kInvalidLoop);
    m_history.segmentEnd[0] = static_cast<int>(e0);
    m_history.segmentEnd[1] = static_cast<int>(e1);
    m_history.segmentEnd[2] = static_cast<int>(e2);
}

void CStrokeCoder::Phase1()
{
    CHistory& h = m_history;
    const int N = m_nominal;
    const int X = m_extra;
    // The loop segment is planned R times over, R being one more than the history's expandCnt.
    const int R = h.expandCnt + 1;
    const int64_t e0 = h.segmentEnd[0], e1 = h.segmentEnd[1], e2 = h.segmentEnd[2];

    // Each attempt plans from scratch, dropping the previous attempt's blocks and recorded chunk
    // sizes.
    h.Clear();
    m_chunkSizes.clear();

    int64_t length[kSegmentCnt] = {e0, e1 - e0, (e2 - e1) * R};
    int64_t chunks[kSegmentCnt], remainder[kSegmentCnt], firstChunk[kSegmentCnt];
    int64_t total = 0;
    for (int i = 0; i < kSegmentCnt; ++i) {
        // Each segment gets length / N chunks, and its remainder is spread over them, at most X
        // per chunk. Example: N 1024, X 256, length 5000 gives 4 chunks of 1280, 1280, 1280 and
        // 1160 samples.
        chunks[i] = length[i] / N;
        remainder[i] = length[i] % N;
        firstChunk[i] = total;
        total += chunks[i];
    }
    // The chunk count times the largest chunk must fit an int, so sample counts stay 32-bit.
    if (total > 0x7FFFFFFF / std::max(N + X, 1))
        Throw(CSmpEncode::kInvalidLoop);
    const int K = static_cast<int>(total);
    // Samples in one pass with R loop repetitions. It scales progress to 0..50.
    const double passLength = static_cast<double>(e1) + static_cast<double>(R) * static_cast<double>(e2 - e1);

    // The next non-empty segment after s, or kSegmentCnt.
    auto nextSegment = [&](int s) {
        for (int i = s + 1; i < kSegmentCnt; ++i)
            if (length[i] > 0)
                return i;
        return static_cast<int>(kSegmentCnt);
    };

    CChunkBuffer buffer(m_metric, 2, m_channelCnt, false);
    int fillIndex = 0;
    int readSegment = 0;
    // Reading runs ahead of planning, so fill tracks its own chunk index and segment instead of
    // using k and s.
    auto fill = [&]() {
        const int next = nextSegment(readSegment);
        if (next < kSegmentCnt && fillIndex == firstChunk[next])
            readSegment = next;
        const int t = static_cast<int>(std::min<int64_t>(remainder[readSegment], X));
        remainder[readSegment] -= t;
        const int n = N + t;
        buffer.PushChunk(m_input.Get(n), n);
        if (m_recordChunks)
            m_chunkSizes.push_back(n);
        ++fillIndex;
    };

    int s = 0; // segment of the block being built
    CBlockInfo* current = nullptr;
    int64_t popped = 0;
    double lastFloor = -1.0;
    int64_t nextCheck = 0; // no floor can change before this many samples
    const uint32_t wordBits = static_cast<uint32_t>(m_metric.wordBits);
    for (int k = 0; k < K; ++k) {
        // Keeps two chunks in the buffer before each decision. One of them is read ahead.
        while (buffer.GetCount() < 2)
            fill();

        int linear = 0, order = 0, width = 0;
        bool forceNew = false;
        int loopStart = 0;
        const int next = nextSegment(s);
        // At a segment's first chunk the block is always new, linear and of order 0, with the
        // chunk's maximum width. In the loop segment it is marked as the loop start.
        if (next < kSegmentCnt && k == firstChunk[next]) {
            s = next;
            linear = 1;
            order = 0;
            width = buffer.Peek().GetMaxWidth(0);
            forceNew = true;
            loopStart = (s == kSegmentLoop) ? 1 : 0;
        } else {
            // A block that would pass maxBlockSamples with another chunk ends here. The next block
            // is proposed freely and forced to be new.
            if (current && current->sampleCnt + N > m_metric.maxBlockSamples) {
                buffer.ProposeFree(linear, order, width);
                forceNew = true;
            } else {
                buffer.Propose(linear, order, width);
            }
            if (m_coding.noCompress)
                buffer.ProposeNoCompress(linear, order, width);
        }
        // Fixed width overrides every proposal, including segment starts.
        if (m_coding.fixedWidth)
            width = SMetric::kMaxTgtBitDepth;

        // Only non-linear blocks with the same order and width are joined, and never across a
        // forced start. Linear blocks always stand alone.
        const bool join = current && !current->linear && !linear && current->filterOrder == order &&
            current->bitWidth == width && !forceNew;
        if (!join) {
            h.PushBlock(s, CBlockInfo(wordBits, linear, loopStart, order, width, 0));
            // current is re-pointed after each push, so it never refers to an element the push may
            // have moved.
            current = &h.blocks.back();
        }
        buffer.curWidth = width;
        buffer.curOrder = order;
        buffer.curLinear = linear;

        const int32_t* values = nullptr;
        int n = 0;
        buffer.PopChunk(values, n);
        current->sampleCnt += n;
        ++h.chunkIndex;
        popped += n;

        // Quitting leaves the plan unfinished. Encode checks the flag right after Phase1.
        if (IsQuit())
            return;
        if (passLength > 0 && popped >= nextCheck) {
            const double p = static_cast<double>(popped) * 50.0 / passLength;
            if (std::floor(p) != lastFloor) {
                lastFloor = std::floor(p);
                Progress(p);
            }
            // Example: passLength 100000 gives 2000 samples per percent. After reaching 1.0, the
            // next check waits until popped is 3999.
            nextCheck = static_cast<int64_t>((lastFloor + 1.0) * passLength / 50.0) - 1;
        }
    }
    for (int i = 0; i < kSegmentCnt; ++i)
        if (h.firstBlock[i] < 0)
            h.firstBlock[i] = static_cast<int>(h.blocks.size());
    Progress(50.0);
}

namespace {

constexpr int kPiece = 512; // even: channel parity is kept from piece to piece

// Levels 1..computed of a piece of a block, each into its row of levels,
// carrying their state on; returns the piece's level order (the samples
// themselves for order 0).
inline __attribute__((always_inline)) const int32_t* PieceLevelsOf(const int32_t* samples, int n, int c, int order,
                                                                   int computed, TDiffState& state,
                                                                   int32_t (&levels)[kLevelCnt][kPiece])
{
    const int32_t* level = samples;
    const int32_t* coded = level;
    // Each level is computed from the one below it with its own carried state, so levels above the
    // order are still computed when asked and their state moves on.
    for (int l = 1; l <= computed; ++l) {
        NextLevel(level, levels[l], n, c, state[l]);
        level = levels[l];
        if (l == order)
            coded = level;
    }
    return coded;
}

#ifdef VEKTORA_VQ1_AVX2
// The same body is compiled for AVX2, so the inlined level steps can be vectorised there.
__attribute__((target("avx2"))) const int32_t* PieceLevelsAvx2(const int32_t* samples, int n, int c, int order,
                                                               int computed, TDiffState& state,
                                                               int32_t (&levels)[kLevelCnt][kPiece])
{
    return PieceLevelsOf(samples, n, c, order, computed, state, levels);
}
#endif

const int32_t* PieceLevels(const int32_t* samples, int n, int c, int order, int computed, TDiffState& state,
                           int32_t (&levels)[kLevelCnt][kPiece])
{
#ifdef VEKTORA_VQ1_AVX2
    if (HasAvx2())
        return PieceLevelsAvx2(samples, n, c, order, computed, state, levels);
#endif
    return PieceLevelsOf(samples, n, c, order, computed, state, levels);
}

} // namespace

void CStrokeCoder::Phase2(CByteSink& sink)
{
    Progress(50.0);
    // The difference state starts at zero once per stroke and carries from block to block.
    TDiffState state = {};
    int32_t levels[kLevelCnt][kPiece];
    const int c = m_channelCnt;
    const int wordBytes = StoredWordBytes(m_metric);
    // Example: end 48001 gives progress 50 + written * 50 / 48000 over Phase2.
    const double denominator = static_cast<double>(m_input.GetStream().GetEnd()) - 1.0;
    int64_t written = 0;
    double lastFloor = -1.0;

    for (const CBlockInfo& b : m_history.blocks) {
        // Blocks read consecutive samples from the position Encode seeked to, matching what Phase1
        // consumed.
        const int32_t* samples = m_input.Get(b.sampleCnt);
        const uint32_t hdr = CBlockHdr(b.linear > 0, b.loopStart > 0, b.bitWidth, b.filterOrder, b.sampleCnt).Pack();
        sink.PutWord(hdr, wordBytes);
        // A fresh packer per block makes each block start on a word boundary after its header.
        CWordPacker packer(sink, m_metric.wordBits);
        // A stored order outside 0..kLevelCnt - 1 is clamped rather than refused.
        const int order = std::min(std::max(b.filterOrder, 0), kLevelCnt - 1);
        // Levels above the order only carry their state on: from the block's
        // tail when it is long enough, else computed like the others.
        const bool tailState = b.sampleCnt >= 4 * c;
        // Blocks shorter than 4 samples per channel compute every level, so the state above the
        // order still moves on.
        const int computed = tailState ? order : kLevelCnt - 1;
        for (int at = 0; at < b.sampleCnt; at += kPiece) {
            // Example: 1300 samples go in pieces of 512, 512 and 276.
            const int n = std::min(kPiece, b.sampleCnt - at);
            packer.Put(PieceLevels(samples + at, n, c, order, computed, state, levels), n, b.bitWidth);
        }
        // For longer blocks, the level state is taken from the block's last samples after the
        // pieces are packed.
        if (tailState)
            SetStateFromTail(samples, b.sampleCnt, c, state);
        packer.Finish();
        if (IsQuit())
            return;
        written += b.sampleCnt;
        if (denominator > 0) {
            const double p = 50.0 + static_cast<double>(written) * 50.0 / denominator;
            if (std::floor(p) != lastFloor) {
                lastFloor = std::floor(p);
                Progress(p);
            }
        }
    }
    // The stop header follows the last block and carries the nominal chunk size as its count.
    sink.PutWord(CBlockHdr(true, false, 1, 0, m_nominal).Pack(), wordBytes);
    const int64_t end = std::max(m_input.GetStream().GetEnd(), 0);
    // Example: end 48000 at 24-bit source depth counts 48000 * 16 / 8 = 96000 consumed bytes.
    // Depths above 16 count as 16.
    const int64_t consumed = end * std::min(16, m_input.GetStream().GetSrcBitDepth()) / 8;
    if (m_coding.progress)
        m_coding.progress->AddConsumedBytes(static_cast<uint64_t>(consumed));
    Progress(100.0);
}

void CStrokeCoder::Encode(CBinStreamMemory* out, SAuxStrokeInfo* aux)
{
    // Only mono and stereo are coded.
    if (m_channelCnt < 1 || m_channelCnt > 2)
        Throw(CSmpEncode::kInvalidInput);
    m_input.SetTgtBitDepth(m_coding.tgtBitDepth);
    // Every Phase1 and Phase2 rereads from this position.
    const int start = m_input.Tell();
    int attempts = 0;
    bool phase0Pending = true;
    for (;;) {
        if (IsQuit())
            Throw(CSmpEncode::kCancelled);
        if (phase0Pending) {
            Phase0();
            phase0Pending = false;
            // A new layout at a lower depth starts its retry count at zero.
            attempts = 0;
        }
        m_input.Seek(start);
        Phase1();
        if (IsQuit())
            Throw(CSmpEncode::kCancelled);
        const int r = m_history.Expand();
        if (r == 0) {
            m_input.Seek(start);
            // The plan knows the coded size: all words and the stop header.
            const int* planned = m_history.segmentWordCnt;
            CByteSink sink;
            // The plan's words plus the stop header fix the size. PutWord reserves 4 bytes ahead
            // even for shorter words, and the 8 spare bytes keep the last put from regrowing the
            // sink.
            sink.ReserveExactly((static_cast<size_t>(planned[0]) + planned[1] + planned[2] + 1) *
                                    static_cast<size_t>(std::max(StoredWordBytes(m_metric), 1)) +
                                8);
            Phase2(sink);
            if (IsQuit())
                Throw(CSmpEncode::kCancelled);
            const int* words = m_history.segmentWordCnt;
            aux->dataOffset = 0;
            aux->secondStartOffset = words[0];
            // Example: segment words 100, 40 and 60 give loop begin 140 and loop end 200 for a
            // loop. Without a loop, both are 200.
            aux->loopBeginOffset = words[0] + words[1] + (m_coding.loop ? 0 : words[2]);
            aux->loopEndOffset = words[0] + words[1] + words[2];
            // The size is taken before MoveTo, which empties the sink.
            const uint64_t bytes = sink.GetSize();
            sink.MoveTo(out);
            if (m_coding.progress)
                m_coding.progress->SetProducedBytes(bytes);
            return;
        }
        // Expand results other than 0 and 1 retry with the loop repeated. Each retry adds 2 to
        // attempts, so the 26th such failure at one depth lowers the depth. When no lower depth is
        // left, that case reports kExpandFailed.
        if (r == 1 || attempts > 49) {
            const int depth = m_input.GetTgtBitDepth();
            // A depth that cannot be lowered any more counts as the minimum.
            if (depth <= SMetric::kMinTgtBitDepth || depth - 1 >= m_input.GetStream().GetSrcBitDepth())
                Throw(attempts < 50 ? CSmpEncode::kBandwidthTooLow : CSmpEncode::kExpandFailed);
            m_input.SetTgtBitDepth(depth - 1);
            phase0Pending = true;
        } else {
            attempts += 2;
        }
    }
}

} // namespace VQ1
} // namespace Codec
} // namespace Brask
