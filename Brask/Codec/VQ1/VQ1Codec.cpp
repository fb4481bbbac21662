/*
 * Picks the block metric an encoder uses for a codec, and reads or writes a block header word in
 * the size that metric stores.
 */
#include "Brask/Codec/VQ1/VQ1Codec.h"

#include "Brask/Codec/BinStream.h"

namespace Brask {
namespace Codec {
namespace VQ1 {

const SMetric& GetEncodeMetric(const SCodec& codec)
{
    // Function-local constants: built once, thread-safely, on first use.
    static const SMetric s_kMetricVoid(0, 32, 32, 64, 32, 16352, 1, 4, 1.0, false, false, false);
    static const SMetric s_kMetricFreescale(1, 24, 24, 32, 24, 16368, 127, 3, 1.6, false, false, true);
    // 32 / 15: at most 15 coded bits per sample on average, header included.
    static const SMetric s_kMetricSharc(2, 32, 32, 48, 32, 16352, 32, 4, 32.0 / 15.0, false, false, true);

    // Formats 1 and 2 always use the Freescale metric; format 3 chooses by codec.metric and falls
    // back to the void metric, as does any other format.
    switch (codec.format) {
    case Pexa::VektSmp::kFormat1:
    case Pexa::VektSmp::kFormat2: return s_kMetricFreescale;
    case Pexa::VektSmp::kFormat3:
        if (codec.metric == Pexa::VektSmp::kMetricFreescale)
            return s_kMetricFreescale;
        if (codec.metric == Pexa::VektSmp::kMetricSharc)
            return s_kMetricSharc;
        return s_kMetricVoid;
    default: return s_kMetricVoid;
    }
}

void CBlockHdr::Read(const SMetric& metric, const CBinStream& stream)
{
    uint32_t word = 0;
    // 32-bit storage reads a 32-bit word and a 24-bit word size reads 24 bits; any other metric
    // leaves the word at 0, so the header unpacks from zero.
    if (metric.storageBits == 32)
        word = stream.GetU32();
    else if (metric.wordBits == 24)
        word = stream.GetU24();
    *this = S_Unpack(word);
}

void CBlockHdr::Write(const SMetric& metric, CBinStream* stream) const
{
    // Mirrors Read: for a metric that is neither case, nothing is written.
    const uint32_t word = Pack();
    if (metric.storageBits == 32)
        stream->PutU32(word);
    else if (metric.wordBits == 24)
        stream->PutU24(word);
}

} // namespace VQ1
} // namespace Codec
} // namespace Brask
