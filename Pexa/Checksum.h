// Additive checksums of the VSP pack and the version-number helpers of its
// header. Pure functions over bytes in memory.
#pragma once

#include <cstdint>

namespace Pexa {
namespace Checksum {

uint8_t Get8(const void* data, unsigned byteCount, uint8_t start);
uint16_t Get16(const void* data, unsigned byteCount, uint16_t start);
uint32_t Get32(const void* data, unsigned byteCount, uint32_t start);

} // namespace Checksum

namespace Piano {

// The low three hex digits read as decimal digits: 0x450 -> 450.
unsigned Version2BCD(unsigned version);
// The last three decimal digits packed as hex digits: 450 -> 0x450.
unsigned BCD2Version(unsigned value);
// 450 -> format 5, 440 -> format 4; anything else: format 0xFFFF, false.
bool GetFormat(unsigned version, unsigned& format);

} // namespace Piano
} // namespace Pexa
