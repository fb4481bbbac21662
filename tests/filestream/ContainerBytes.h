// Builders of container files byte by byte, written from the layouts alone
// (not through the streams under test), and small test helpers.
#pragma once

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <wx/string.h>

#include "Pexa/CRC.h"
#include "Pexa/Checksum.h"

inline void PrintTo(const wxString& text, std::ostream* os)
{
    *os << '"' << text.utf8_str() << '"';
}

namespace ContainerBytes {

using Bytes = std::vector<uint8_t>;

struct SBinFields {
    char type[4] = {'v', 's', 'm', 'p'};
    uint16_t bank = 0xFFFF;
    uint16_t entry = 0xFFFF;
    uint32_t category = 0xFFFFFFFF;
    uint32_t version = 0x131;
};

inline void PutLE(Bytes& out, uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline void PutBE(Bytes& out, uint32_t value, int size)
{
    for (int i = size - 1; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline Bytes Payload(size_t size, uint32_t seed = 1)
{
    Bytes out(size);
    uint32_t state = seed;
    for (auto& b : out) {
        state = state * 1103515245u + 12345u;
        b = static_cast<uint8_t>(state >> 16);
    }
    return out;
}

inline uint16_t CRC16(const uint8_t* data, size_t size)
{
    return Pexa::CRC::CCRC16(data, static_cast<unsigned>(size)).Get();
}

inline uint32_t CRC32X(const Bytes& data)
{
    return Pexa::CRC::CCRC32X(data.data(), static_cast<unsigned>(data.size())).Get();
}

inline Bytes BinHeader(uint32_t headerVersion, const SBinFields& f)
{
    Bytes out = {'Q', 'B', 'I', 'N'};
    PutLE(out, headerVersion, 4);
    out.insert(out.end(), f.type, f.type + 4);
    PutLE(out, f.bank, 2);
    PutLE(out, f.entry, 2);
    PutLE(out, f.category, 4);
    PutLE(out, f.version, 4);
    return out;
}

// Header version 0: 24-byte header, payload, CRC-16 footer over all before it.
inline Bytes MakeBinV0(const Bytes& payload, const SBinFields& f = SBinFields())
{
    Bytes out = BinHeader(0, f);
    out.insert(out.end(), payload.begin(), payload.end());
    PutLE(out, CRC16(out.data(), out.size()), 2);
    return out;
}

// Header version 1: 44-byte header with the payload's CCRC32X, payload.
inline Bytes MakeBinV1(const Bytes& payload, const SBinFields& f = SBinFields())
{
    Bytes out = BinHeader(1, f);
    PutLE(out, CRC32X(payload), 4);
    out.insert(out.end(), 16, 0);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

struct SPackFields {
    uint16_t version = 0x450;
    uint16_t mapType = 0x450;
    uint8_t mainType = 7;
    uint8_t minorVersion = 2;
    uint8_t entry = 5;
};

// A VSP pack: 22-byte pack header (checksum over everything after it), the
// 103-byte map header, then the data.
inline Bytes MakeVsp(const SPackFields& f = SPackFields(), const Bytes& data = Payload(200, 7))
{
    Bytes map;
    PutBE(map, f.mapType, 2);
    map.push_back(f.mainType);
    map.push_back(0x5A); // not read
    map.push_back(f.minorVersion);
    map.resize(102, 0x33);
    map.push_back(f.entry);
    map.insert(map.end(), data.begin(), data.end());

    Bytes out = {'Q', 'V', 'S', 'P'};
    PutBE(out, f.version, 2);
    PutBE(out, Pexa::Checksum::Get32(map.data(), static_cast<unsigned>(map.size()), 0), 4);
    out.insert(out.end(), 12, 0x11);
    out.insert(out.end(), map.begin(), map.end());
    return out;
}

inline wxString W(const std::string& path)
{
    return wxString::FromUTF8(path.c_str());
}

} // namespace ContainerBytes
