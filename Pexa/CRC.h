// Integrity checks of the sample file containers: CRC-16/IBM-3740 (the BIN
// footer) and CRC-32/ISO-HDLC (BIN payload CRC, plus the CCRC32X variant that
// never yields 0xFFFFFFFF, the "unknown CRC" marker of file metadata).
//
// The calculators are small values: create, feed with CalcBuffer in any number
// of pieces, read with Get. The shared lookup tables are built once by a static
// initialiser before main and are read-only afterwards, so calculators may be
// used from any thread.
#pragma once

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

// Table access, for tests of the tables themselves.
uint16_t GetTable16(unsigned index);
uint32_t GetTable32(unsigned index);

} // namespace CRC
} // namespace Pexa
