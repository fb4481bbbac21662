#include "Pexa/CRC.h"

namespace Pexa {
namespace CRC {

namespace {
uint16_t s_table16[256];
uint32_t s_table32[256];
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
        s_table16[i] = reg;

        uint32_t value = i;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1) ? ((value >> 1) ^ 0xEDB88320u) : (value >> 1);
        s_table32[i] = value;
    }
}

namespace {
// Defined after the tables in this unit, so it runs after their zero
// initialisation and before main.
const CInitCRC s_initCRC;
} // namespace

void CCRC16::CalcBuffer(const void* data, unsigned byteCount)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint16_t reg = m_register;
    for (unsigned i = 0; i < byteCount; ++i)
        reg = static_cast<uint16_t>((reg << 8) ^ s_table16[((reg >> 8) ^ bytes[i]) & 0xFF]);
    m_register = reg;
}

void CCRC32::CalcBuffer(const void* data, unsigned byteCount)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint32_t reg = m_register;
    for (unsigned i = 0; i < byteCount; ++i)
        reg = (reg >> 8) ^ s_table32[(reg ^ bytes[i]) & 0xFF];
    m_register = reg;
}

uint16_t GetTable16(unsigned index)
{
    return s_table16[index & 0xFF];
}
uint32_t GetTable32(unsigned index)
{
    return s_table32[index & 0xFF];
}

} // namespace CRC
} // namespace Pexa
