// Integrity checks of the sample file containers: CRC-16/IBM-3740 (the BIN
// footer) and CRC-32/ISO-HDLC (BIN payload CRC, plus the CCRC32X variant that
// never yields 0xFFFFFFFF, the "unknown CRC" marker of file metadata).
//
// The calculators are small values: create, feed with CalcBuffer in any number
// of pieces, read with Get. The shared lookup tables are built once by a static
// initialiser before main and are read-only afterwards, so calculators may be
// used from any thread.
//
// Speed: both run at memory speed. The CRC-32 goes through libdeflate (or
// zlib, where the build found no libdeflate), which fold with carry-less
// multiplication. The CRC-16 folds with carry-less multiplication too where
// the processor has it (x86 PCLMULQDQ, looked up at start-up); elsewhere, and
// for short pieces, it uses slice-by-16 tables (16 lookups per 16 bytes, only
// two of them on the register's dependency chain). The results equal the
// one-byte-at-a-time definitions exactly.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Pexa {
namespace CRC {

// Builds the two lookup tables; one static instance lives in CRC.cpp.
class CInitCRC {
public:
    CInitCRC();
};

class CCRC16 {
public:
    CCRC16() = default;
    CCRC16(const void* data, unsigned byteCount) { CalcBuffer(data, byteCount); }

    void CalcBuffer(const void* data, unsigned byteCount);
    uint16_t Get() const { return m_register; }
    void Reset() { m_register = 0xFFFF; }

private:
    uint16_t m_register = 0xFFFF;
};

class CCRC32 {
public:
    CCRC32() = default;
    CCRC32(const void* data, unsigned byteCount) { CalcBuffer(data, byteCount); }

    void CalcBuffer(const void* data, unsigned byteCount);
    uint32_t Get() const { return m_register ^ 0xFFFFFFFFu; }
    void Reset() { m_register = 0xFFFFFFFFu; }

protected:
    uint32_t m_register = 0xFFFFFFFFu;
};

// The BIN container's 32-bit CRC: a CRC-32 of 0xFFFFFFFF is reported as 0.
class CCRC32X : public CCRC32 {
public:
    using CCRC32::CCRC32;
    uint32_t Get() const { return m_register == 0 ? 0 : (m_register ^ 0xFFFFFFFFu); }
};

// Feeds the same bytes to both calculators in one pass: the bytes are taken in
// pieces small enough to stay in the first-level cache from the one to the
// other, so that a large buffer is brought in from memory once.
void CalcBuffers(CCRC16& crc16, CCRC32& crc32, const void* data, size_t byteCount);

// The CRC-16 register after the bytes, from the register `start`, by the
// slice-by-16 tables alone, whatever the processor offers: the path of
// processors without carry-less multiplication, for its tests and benchmark.
uint16_t CalcCrc16Tables(uint16_t start, const void* data, size_t byteCount);
// Whether CCRC16 folds with carry-less multiplication on this processor.
bool HasCarrylessCrc16();

// Table access, for tests of the tables themselves.
uint16_t GetTable16(unsigned index);
uint32_t GetTable32(unsigned index);

} // namespace CRC
} // namespace Pexa
