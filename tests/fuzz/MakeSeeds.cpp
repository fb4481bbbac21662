// Writes the generated seeds of the fuzz programs into a folder, one
// sub-folder per harness (see FuzzHarness.h), made with the project's own
// writers: small instruments of formats 1, 2 and 3 (mono and stereo, looped
// and one-shot, a second start), a format-1 instrument of 300 strokes (more zones
// than a format-3 map holds) and a format-2 one of 2500 tiny strokes, each as
// a payload, as a container file, as the input of every section reader, and
// as programs for the legacy zone resolver.
// Usage: fuzz_make_seeds <output folder>
#include "InstrumentFactory.h"
#include "TestSupport.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace VektoraTest;
using Bytes = std::vector<uint8_t>;

namespace {

const Brask::Codec::SCodec kF1(Pexa::VektSmp::kFormat1, Pexa::VektSmp::kMetricFreescale);
const Brask::Codec::SCodec kF2(Pexa::VektSmp::kFormat2, Pexa::VektSmp::kMetricFreescale);
const Brask::Codec::SCodec kF3(Pexa::VektSmp::kFormat3, Pexa::VektSmp::kMetricSharc);

struct SSeed {
    const char* name;
    Brask::Codec::SCodec codec;
    std::vector<SStrokeShape> shapes;
};

std::vector<SStrokeShape> Repeat(int count, int frames)
{
    SStrokeShape shape;
    shape.frames = frames;
    return std::vector<SStrokeShape>(static_cast<size_t>(count), shape);
}

std::vector<SStrokeShape> Mixed()
{
    std::vector<SStrokeShape> shapes(4);
    shapes[0].frames = 600;
    shapes[1].frames = 900;
    shapes[1].channels = 2;
    shapes[1].loopBeginFrame = 500;
    shapes[2].frames = 700;
    shapes[2].secondStartFrame = 200;
    shapes[3].frames = 300;
    shapes[3].amplitude = -1; // full-scale noise
    return shapes;
}

void Put(const fs::path& folder, const std::string& name, const Bytes& bytes)
{
    fs::create_directories(folder);
    WriteFileBytes((folder / name).string(), bytes);
}

// A program for the zone resolver: allocator mode, one map entry per stroke
// (every third with a zone mode of its own in format 2), then the root keys in
// reverse order.
Bytes ZoneProgram(bool format2, unsigned entries, bool withReset)
{
    Bytes p{static_cast<uint8_t>(format2 ? 1 : 0), 0, 2};
    for (unsigned i = 0; i < entries; ++i) {
        if (format2 && i % 3 == 0)
            p.insert(p.end(), {2, static_cast<uint8_t>(i), static_cast<uint8_t>(i % 12), static_cast<uint8_t>(i % 3)});
        else
            p.insert(p.end(), {1, static_cast<uint8_t>(i), static_cast<uint8_t>(i % 12)});
        if (withReset && i == entries / 2)
            p.push_back(4);
    }
    for (unsigned i = entries; i-- > 0;)
        p.insert(p.end(), {3, static_cast<uint8_t>(i), static_cast<uint8_t>(36 + i % 60)});
    return p;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const fs::path out = argv[1];
    const SSeed seeds[] = {
        {"gen-f1-mixed", kF1, Mixed()},
        {"gen-f2-mixed", kF2, Mixed()},
        {"gen-f3-mixed", kF3, Mixed()}, // for the format-3 section readers
        {"gen-f1-300-strokes", kF1, Repeat(300, 24)},
        {"gen-f2-2500-strokes", kF2, Repeat(2500, 4)},
    };
    try {
        for (const SSeed& seed : seeds) {
            SInstrumentData instrument;
            SynthesizeInstrument(seed.shapes, instrument);
            const Bytes payload = EncodeInstrument(instrument, seed.codec);
            Put(out / "decode", seed.name, payload);
            Put(out / "roundtrip", seed.name, payload);
            fs::create_directories(out / "container");
            WriteInstrumentFile((out / "container" / (std::string(seed.name) + ".vsmp")).string(), instrument,
                                seed.codec);
            // Every section reader (and the header walk) over the stream, with
            // the codec of the stream and the id of its last stroke.
            const uint8_t codecIndex = static_cast<uint8_t>(seed.codec.format - Pexa::VektSmp::kFormat1);
            const size_t last = seed.shapes.size();
            for (uint8_t reader = 0; reader < 9; ++reader) {
                Bytes input{reader,
                            codecIndex,
                            static_cast<uint8_t>(last >> 24),
                            static_cast<uint8_t>(last >> 16),
                            static_cast<uint8_t>(last >> 8),
                            static_cast<uint8_t>(last)};
                input.insert(input.end(), payload.begin(), payload.end());
                Put(out / "sections", std::string(seed.name) + "-reader-" + std::to_string(reader), input);
            }
        }
        Put(out / "zones", "gen-f1-12-entries", ZoneProgram(false, 12, false));
        Put(out / "zones", "gen-f2-40-entries-reset", ZoneProgram(true, 40, true));
        Put(out / "zones", "gen-f1-300-entries", ZoneProgram(false, 300, false));
        Put(out / "zones", "gen-f2-300-entries", ZoneProgram(true, 300, false));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fuzz_make_seeds: %s\n", e.what());
        return 1;
    } catch (...) {
        std::fprintf(stderr, "fuzz_make_seeds: the codec refused an instrument\n");
        return 1;
    }
    return 0;
}
