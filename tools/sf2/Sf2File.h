// Reads the parts of a SoundFont 2 bank (RIFF form "sfbk") that make sample
// instruments: the 16-bit sample data, the sample headers and the instruments
// with their zones (key range, sample, root key, loop mode). Presets,
// modulators, the 24-bit extension and all other generators are left out.
//
// The bank is parsed from bytes in memory, every chunk, record and index
// checked against what the bytes hold: a malformed bank gives an error text,
// never a read outside the buffer. Zones and sample headers that point
// outside their tables or the sample data are dropped and counted, so that a
// slightly damaged bank still yields what is sound in it.
//
// Threads: pure functions; the result refers to the caller's bytes, which
// must outlive it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Sf2 {

struct SSampleHeader {
    std::string name;
    uint32_t start = 0;     // first sample point in the sample data
    uint32_t end = 0;       // one past the last (start < end <= the data's length)
    uint32_t loopStart = 0; // as stored; may lie outside start..end
    uint32_t loopEnd = 0;
    uint32_t sampleRate = 0;
    uint8_t originalPitch = 60; // MIDI key; 255 means unpitched
    uint16_t link = 0;          // the other channel of a stereo pair
    uint16_t type = 1;          // 1 mono, 2 right, 4 left, 8 linked; 0x8000 ROM

    static constexpr uint16_t kMono = 1, kRight = 2, kLeft = 4, kRom = 0x8000;
};

struct SZone {
    uint16_t sample = 0; // index into the sample headers, checked
    uint8_t keyLow = 0;
    uint8_t keyHigh = 127;
    int rootKey = -1;    // overriding root key; -1: the sample's own pitch
    int sampleModes = 0; // 0 and 2 play once, 1 and 3 loop
};

struct SInstrument {
    std::string name;
    std::vector<SZone> zones; // only zones that play a sample
};

struct SBank {
    const uint8_t* sampleData = nullptr; // 16-bit little-endian points
    size_t sampleCount = 0;
    std::vector<SSampleHeader> samples; // without the terminal record
    std::vector<SInstrument> instruments;
    unsigned droppedRecords = 0; // zones and sample headers that failed a check

    int16_t SampleAt(size_t index) const
    {
        const uint8_t* p = sampleData + 2 * index;
        return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
    }
};

// Parses the bank in bytes[0, size). True with `out` filled; false with a
// one-line reason in `error`.
bool ParseBank(const uint8_t* bytes, size_t size, SBank& out, std::string& error);

} // namespace Sf2
