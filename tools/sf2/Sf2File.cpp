#include "sf2/Sf2File.h"

#include <algorithm>
#include <cstring>

namespace Sf2 {

namespace {

// Record sizes of the tables used.
constexpr size_t kInstSize = 22; // name[20], first zone (bag) index
constexpr size_t kBagSize = 4;   // first generator index, first modulator index
constexpr size_t kGenSize = 4;   // operator, amount
constexpr size_t kShdrSize = 46; // name[20], start, end, loop start, loop end, rate, pitch, correction, link, type

// Generator operators read here.
constexpr uint16_t kGenKeyRange = 43;
constexpr uint16_t kGenSampleId = 53;
constexpr uint16_t kGenSampleModes = 54;
constexpr uint16_t kGenRootKey = 58;

uint16_t U16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t U32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
        (static_cast<uint32_t>(p[3]) << 24);
}

// A name field of 20 bytes: up to its first zero byte, printable ASCII only.
std::string Name(const uint8_t* p)
{
    std::string name;
    for (size_t i = 0; i < 20 && p[i] != 0; ++i)
        name += (p[i] >= 0x20 && p[i] < 0x7F) ? static_cast<char>(p[i]) : '?';
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    return name;
}

// A chunk: its four-character id and its data, inside the caller's bytes.
struct SChunk {
    char id[5] = {0, 0, 0, 0, 0};
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// The chunks in bytes[0, size), in order; each chunk's data (padded to an
// even length) must lie inside. A LIST's data starts with its form type.
bool ReadChunks(const uint8_t* bytes, size_t size, std::vector<SChunk>& out, std::string& error)
{
    size_t at = 0;
    while (at < size) {
        if (size - at < 8) {
            error = "a chunk header is cut off";
            return false;
        }
        SChunk chunk;
        std::memcpy(chunk.id, bytes + at, 4);
        chunk.size = U32(bytes + at + 4);
        at += 8;
        if (chunk.size > size - at) {
            error = std::string("chunk '") + chunk.id + "' is longer than the data around it";
            return false;
        }
        chunk.data = bytes + at;
        out.push_back(chunk);
        at += chunk.size;
        if ((chunk.size & 1) != 0 && at < size)
            ++at; // pad byte
    }
    return true;
}

const SChunk* FindList(const std::vector<SChunk>& chunks, const char* form)
{
    for (const SChunk& c : chunks)
        if (std::memcmp(c.id, "LIST", 4) == 0 && c.size >= 4 && std::memcmp(c.data, form, 4) == 0)
            return &c;
    return nullptr;
}

const SChunk* Find(const std::vector<SChunk>& chunks, const char* id)
{
    for (const SChunk& c : chunks)
        if (std::memcmp(c.id, id, 4) == 0)
            return &c;
    return nullptr;
}

// A table of fixed-size records that ends with a terminal record: the number
// of records, the terminal one included (at least 1).
bool RecordCount(const SChunk* chunk, const char* id, size_t recordSize, size_t& count, std::string& error)
{
    if (!chunk) {
        error = std::string("the bank has no '") + id + "' table";
        return false;
    }
    if (chunk->size % recordSize != 0 || chunk->size < recordSize) {
        error = std::string("the '") + id + "' table has a wrong size";
        return false;
    }
    count = chunk->size / recordSize;
    return true;
}

} // namespace

bool ParseBank(const uint8_t* bytes, size_t size, SBank& out, std::string& error)
{
    out = SBank();
    if (size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "sfbk", 4) != 0) {
        error = "not a SoundFont 2 bank (no RIFF form 'sfbk')";
        return false;
    }
    const size_t riffSize = U32(bytes + 4);
    if (riffSize < 4 || riffSize > size - 8) {
        error = "the file is shorter than its RIFF header says";
        return false;
    }
    std::vector<SChunk> top;
    if (!ReadChunks(bytes + 12, riffSize - 4, top, error))
        return false;

    // The sample data.
    const SChunk* sdta = FindList(top, "sdta");
    std::vector<SChunk> sdtaChunks;
    if (!sdta || !ReadChunks(sdta->data + 4, sdta->size - 4, sdtaChunks, error)) {
        if (error.empty())
            error = "the bank has no sample data";
        return false;
    }
    const SChunk* smpl = Find(sdtaChunks, "smpl");
    if (!smpl) {
        error = "the bank has no sample data";
        return false;
    }
    out.sampleData = smpl->data;
    out.sampleCount = smpl->size / 2;

    // The instrument and sample tables.
    const SChunk* pdta = FindList(top, "pdta");
    std::vector<SChunk> tables;
    if (!pdta || !ReadChunks(pdta->data + 4, pdta->size - 4, tables, error)) {
        if (error.empty())
            error = "the bank has no instrument tables";
        return false;
    }
    const SChunk* inst = Find(tables, "inst");
    const SChunk* ibag = Find(tables, "ibag");
    const SChunk* igen = Find(tables, "igen");
    const SChunk* shdr = Find(tables, "shdr");
    size_t instCount, bagCount, genCount, shdrCount;
    if (!RecordCount(inst, "inst", kInstSize, instCount, error) ||
        !RecordCount(ibag, "ibag", kBagSize, bagCount, error) ||
        !RecordCount(igen, "igen", kGenSize, genCount, error) ||
        !RecordCount(shdr, "shdr", kShdrSize, shdrCount, error))
        return false;

    // Sample headers; a header whose points lie outside the data stays in
    // the table (zones count on its index) but no zone may use it.
    std::vector<bool> usable(shdrCount - 1, false);
    for (size_t i = 0; i + 1 < shdrCount; ++i) {
        const uint8_t* r = shdr->data + i * kShdrSize;
        SSampleHeader h;
        h.name = Name(r);
        h.start = U32(r + 20);
        h.end = U32(r + 24);
        h.loopStart = U32(r + 28);
        h.loopEnd = U32(r + 32);
        h.sampleRate = U32(r + 36);
        h.originalPitch = r[40];
        h.link = U16(r + 42);
        h.type = U16(r + 44);
        usable[i] =
            h.start < h.end && h.end <= out.sampleCount && (h.type & SSampleHeader::kRom) == 0 && h.sampleRate > 0;
        if (!usable[i])
            ++out.droppedRecords;
        out.samples.push_back(std::move(h));
    }

    // Instruments: instrument i has the zones (bags) inst[i].bag up to
    // inst[i + 1].bag; bag k has the generators ibag[k].gen up to
    // ibag[k + 1].gen. Both runs must ascend and stay inside their tables.
    for (size_t i = 0; i + 1 < instCount; ++i) {
        const uint8_t* r = inst->data + i * kInstSize;
        const size_t bagBegin = U16(r + 20);
        const size_t bagEnd = U16(r + kInstSize + 20);
        if (bagBegin > bagEnd || bagEnd >= bagCount) {
            ++out.droppedRecords;
            continue;
        }
        SInstrument instrument;
        instrument.name = Name(r);
        SZone global; // the first zone, when it plays no sample, gives defaults
        for (size_t b = bagBegin; b < bagEnd; ++b) {
            const size_t genBegin = U16(ibag->data + b * kBagSize);
            const size_t genEnd = U16(ibag->data + (b + 1) * kBagSize);
            if (genBegin > genEnd || genEnd > genCount) {
                ++out.droppedRecords;
                continue;
            }
            SZone zone = global;
            bool hasSample = false;
            for (size_t g = genBegin; g < genEnd && !hasSample; ++g) {
                const uint8_t* gen = igen->data + g * kGenSize;
                const uint16_t op = U16(gen);
                const uint16_t amount = U16(gen + 2);
                switch (op) {
                case kGenKeyRange:
                    zone.keyLow = static_cast<uint8_t>(std::min(gen[2], gen[3]) & 0x7F);
                    zone.keyHigh = static_cast<uint8_t>(std::min<int>(std::max(gen[2], gen[3]), 127));
                    break;
                case kGenSampleModes: zone.sampleModes = amount & 3; break;
                case kGenRootKey: {
                    const int key = static_cast<int16_t>(amount);
                    zone.rootKey = key >= 0 && key <= 127 ? key : -1;
                    break;
                }
                case kGenSampleId:
                    zone.sample = amount;
                    hasSample = true; // the last generator of a zone
                    break;
                default: break;
                }
            }
            if (!hasSample) {
                if (b == bagBegin)
                    global = zone;
                continue;
            }
            if (zone.sample >= usable.size() || !usable[zone.sample]) {
                ++out.droppedRecords;
                continue;
            }
            instrument.zones.push_back(zone);
        }
        out.instruments.push_back(std::move(instrument));
    }
    return true;
}

} // namespace Sf2
