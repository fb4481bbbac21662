/*
 * Sums bytes into 8-, 16- and 32-bit checksums that wrap at their width, and converts between a
 * version held as three hex digits and its decimal reading.
 */
#include "Pexa/Checksum.h"

namespace Pexa {
namespace Checksum {

namespace {
// Each addition is cast back to T, so the sum wraps: Get8 over 0xFF, 0x02 from start 0 yields
// 0x01; zero bytes return start.
template <typename T>
T Sum(const void* data, unsigned byteCount, T start)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    T sum = start;
    for (unsigned i = 0; i < byteCount; ++i)
        sum = static_cast<T>(sum + bytes[i]);
    return sum;
}
} // namespace

uint8_t Get8(const void* data, unsigned byteCount, uint8_t start)
{
    return Sum<uint8_t>(data, byteCount, start);
}
uint16_t Get16(const void* data, unsigned byteCount, uint16_t start)
{
    return Sum<uint16_t>(data, byteCount, start);
}
uint32_t Get32(const void* data, unsigned byteCount, uint32_t start)
{
    return Sum<uint32_t>(data, byteCount, start);
}

} // namespace Checksum

namespace Piano {

unsigned Version2BCD(unsigned version)
{
    // Nibbles above 9 are not rejected: 0x4A0 reads as 400 + 10 * 10 = 500.
    return (version & 0xF) + ((version >> 4) & 0xF) * 10 + ((version >> 8) & 0xF) * 100;
}

unsigned BCD2Version(unsigned value)
{
    return (value % 10) | ((value / 10 % 10) << 4) | ((value / 100 % 10) << 8);
}

bool GetFormat(unsigned version, unsigned& format)
{
    switch (version) {
    case 450: format = 5; return true;
    case 440: format = 4; return true;
    default: format = 0xFFFF; return false;
    }
}

} // namespace Piano
} // namespace Pexa
