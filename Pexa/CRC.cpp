#include "Pexa/CRC.h"

#include <algorithm>
#include <cstring>

#if defined(VEKTORA_CRC32_LIBDEFLATE)
#include <libdeflate.h>
#elif defined(VEKTORA_CRC32_ZLIB)
#include <zlib.h>
#else
#error "no CRC-32 back end: the build defines VEKTORA_CRC32_LIBDEFLATE or VEKTORA_CRC32_ZLIB"
#endif

// Carry-less multiplication for the CRC-16 on x86 processors that have it,
// chosen at start-up; elsewhere the tables alone.
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define VEKTORA_CRC16_CLMUL 1
#include <immintrin.h>
#endif

namespace Pexa {
namespace CRC {

namespace {
// s_table16[k][i]: the register change of byte i followed by k zero bytes;
// s_table16[0] is the one-byte table of the definition.
constexpr int kSlices16 = 16;
uint16_t s_table16[kSlices16][256];
uint32_t s_table32[256];

// Piece size of the two-CRC pass: well inside a 32 KiB first-level cache.
constexpr size_t kPieceSize = 16 * 1024;

// Byte j (0 = first in memory) of an 8-byte word loaded from memory.
inline unsigned ByteOf(uint64_t word, int j)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return static_cast<unsigned>(word >> (56 - 8 * j)) & 0xFF;
#else
    return static_cast<unsigned>(word >> (8 * j)) & 0xFF;
#endif
}

inline uint64_t Load64(const uint8_t* p)
{
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// x^k mod P for the CRC-16 polynomial P = x^16 + x^12 + x^5 + 1.
uint64_t XPowModP16(unsigned k)
{
    uint32_t r = 1;
    for (unsigned i = 0; i < k; ++i) {
        r <<= 1;
        if (r & 0x10000)
            r ^= 0x11021;
    }
    return r;
}

#if defined(VEKTORA_CRC16_CLMUL)
bool s_clmul = false;
// Folding constants, x^k mod P: over 4 blocks (512 bits) and over 1 block.
uint64_t s_k576, s_k512, s_k192, s_k128;

// The message as a polynomial over GF(2), first byte's top bit highest. A
// 16-byte block B is loaded byte-reversed, so that bit 127 of the vector is
// that top bit. The bytes folded so far are kept as vectors V congruent to
// them modulo P: appending a block is V * x^128 + B, and with V = H x^64 + L
// that is H (x^192 mod P) + L (x^128 mod P) + B, two 64 x 16-bit carry-less
// products. Four vectors take every fourth block (distance x^512), so that
// four independent chains run at once; they are folded into one at the end.
// The register after those bytes is then V * x^16 mod P: the table CRC, from
// a zero register, of V's 16 bytes.
__attribute__((target("pclmul,ssse3"))) inline __m128i Fold(__m128i v, __m128i k)
{
    return _mm_xor_si128(_mm_clmulepi64_si128(v, k, 0x11), _mm_clmulepi64_si128(v, k, 0x00));
}

__attribute__((target("pclmul,ssse3"))) inline __m128i Reversed(__m128i v)
{
    return _mm_shuffle_epi8(v, _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
}

__attribute__((target("pclmul,ssse3"))) inline __m128i LoadBlock(const uint8_t* block)
{
    return Reversed(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block)));
}

// Folds the whole 16-byte blocks of bytes (at least four) into the register;
// returns the number of bytes taken.
__attribute__((target("pclmul,ssse3"))) size_t FoldCrc16(uint32_t& reg, const uint8_t* bytes, size_t byteCount)
{
    const __m128i k4 = _mm_set_epi64x(static_cast<long long>(s_k576), static_cast<long long>(s_k512));
    const __m128i k1 = _mm_set_epi64x(static_cast<long long>(s_k192), static_cast<long long>(s_k128));

    // The register meets the first two bytes.
    __m128i v0 = _mm_xor_si128(LoadBlock(bytes), _mm_set_epi64x(static_cast<long long>(uint64_t(reg) << 48), 0));
    __m128i v1 = LoadBlock(bytes + 16), v2 = LoadBlock(bytes + 32), v3 = LoadBlock(bytes + 48);
    size_t done = 64;
    for (; byteCount - done >= 64; done += 64) {
        v0 = _mm_xor_si128(Fold(v0, k4), LoadBlock(bytes + done));
        v1 = _mm_xor_si128(Fold(v1, k4), LoadBlock(bytes + done + 16));
        v2 = _mm_xor_si128(Fold(v2, k4), LoadBlock(bytes + done + 32));
        v3 = _mm_xor_si128(Fold(v3, k4), LoadBlock(bytes + done + 48));
    }
    __m128i v = _mm_xor_si128(Fold(v0, k1), v1);
    v = _mm_xor_si128(Fold(v, k1), v2);
    v = _mm_xor_si128(Fold(v, k1), v3);
    for (; byteCount - done >= 16; done += 16)
        v = _mm_xor_si128(Fold(v, k1), LoadBlock(bytes + done));

    alignas(16) uint8_t folded[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(folded), Reversed(v));
    reg = CalcCrc16Tables(0, folded, sizeof folded);
    return done;
}
#endif
} // namespace

CInitCRC::CInitCRC()
{
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t reg = 0;
        uint16_t data = static_cast<uint16_t>(i << 8);
        for (int bit = 0; bit < 8; ++bit) {
            if ((reg ^ data) & 0x8000)
                reg = static_cast<uint16_t>((reg << 1) ^ 0x1021);
            else
                reg = static_cast<uint16_t>(reg << 1);
            data = static_cast<uint16_t>(data << 1);
        }
        s_table16[0][i] = reg;

        uint32_t value = i;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1) ? ((value >> 1) ^ 0xEDB88320u) : (value >> 1);
        s_table32[i] = value;
    }
    // One more zero byte behind: shift the register on by one byte.
    for (int k = 1; k < kSlices16; ++k) {
        for (unsigned i = 0; i < 256; ++i) {
            const uint16_t prev = s_table16[k - 1][i];
            s_table16[k][i] = static_cast<uint16_t>((prev << 8) ^ s_table16[0][prev >> 8]);
        }
    }
#if defined(VEKTORA_CRC16_CLMUL)
    s_k576 = XPowModP16(576);
    s_k512 = XPowModP16(512);
    s_k192 = XPowModP16(192);
    s_k128 = XPowModP16(128);
    s_clmul = HasCarrylessCrc16();
#endif
}

namespace {
// Defined after the tables in this unit, so it runs after their zero
// initialisation and before main.
const CInitCRC s_initCRC;
} // namespace

uint16_t CalcCrc16Tables(uint16_t start, const void* data, size_t byteCount)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    const uint16_t(&t)[kSlices16][256] = s_table16;
    uint32_t reg = start;
    size_t left = byteCount;
    // 16 bytes a step: the register meets the first two, every byte goes
    // through the table of its distance from the step's end.
    while (left >= 16) {
        const uint64_t a = Load64(bytes);
        const uint64_t b = Load64(bytes + 8);
        const unsigned b0 = ByteOf(a, 0) ^ (reg >> 8);
        const unsigned b1 = ByteOf(a, 1) ^ (reg & 0xFF);
        reg = t[15][b0] ^ t[14][b1] ^ t[13][ByteOf(a, 2)] ^ t[12][ByteOf(a, 3)] ^ t[11][ByteOf(a, 4)] ^
            t[10][ByteOf(a, 5)] ^ t[9][ByteOf(a, 6)] ^ t[8][ByteOf(a, 7)] ^ t[7][ByteOf(b, 0)] ^ t[6][ByteOf(b, 1)] ^
            t[5][ByteOf(b, 2)] ^ t[4][ByteOf(b, 3)] ^ t[3][ByteOf(b, 4)] ^ t[2][ByteOf(b, 5)] ^ t[1][ByteOf(b, 6)] ^
            t[0][ByteOf(b, 7)];
        bytes += 16;
        left -= 16;
    }
    for (; left > 0; --left)
        reg = ((reg << 8) ^ t[0][((reg >> 8) ^ *bytes++) & 0xFF]) & 0xFFFF;
    return static_cast<uint16_t>(reg);
}

bool HasCarrylessCrc16()
{
#if defined(VEKTORA_CRC16_CLMUL)
    // Before main the processor's features must be looked up explicitly.
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
#else
    return false;
#endif
}

void CCRC16::CalcBuffer(const void* data, unsigned byteCount)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t done = 0;
#if defined(VEKTORA_CRC16_CLMUL)
    if (s_clmul && byteCount >= 64) {
        uint32_t reg = m_register;
        done = FoldCrc16(reg, bytes, byteCount);
        m_register = static_cast<uint16_t>(reg);
    }
#endif
    m_register = CalcCrc16Tables(m_register, bytes + done, byteCount - done);
}

void CCRC32::CalcBuffer(const void* data, unsigned byteCount)
{
    // The libraries take and return the finished CRC (register inverted);
    // zlib answers a null pointer with 0, so an empty piece is not passed on.
    if (byteCount == 0)
        return;
#if defined(VEKTORA_CRC32_LIBDEFLATE)
    m_register = ~libdeflate_crc32(~m_register, data, byteCount);
#else
    m_register = ~static_cast<uint32_t>(
        crc32(static_cast<uLong>(~m_register), static_cast<const Bytef*>(data), static_cast<uInt>(byteCount)));
#endif
}

void CalcBuffers(CCRC16& crc16, CCRC32& crc32, const void* data, size_t byteCount)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (byteCount > 0) {
        const unsigned piece = static_cast<unsigned>(std::min(byteCount, kPieceSize));
        crc16.CalcBuffer(bytes, piece);
        crc32.CalcBuffer(bytes, piece);
        bytes += piece;
        byteCount -= piece;
    }
}

uint16_t GetTable16(unsigned index)
{
    return s_table16[0][index & 0xFF];
}
uint32_t GetTable32(unsigned index)
{
    return s_table32[index & 0xFF];
}

} // namespace CRC
} // namespace Pexa
