// Real sample files for tests, made with the project's own writers: an
// instrument is synthesised in memory (attributes plus one sample stream per
// stroke), encoded for a format and metric, and written into a BIN container
// file. Files can be read back and decoded the same way, and decoded strokes
// compared along their playback timeline. Encoding and decoding go through the
// core's instrument reader and writer (InstrumentIO.h), on the calling thread
// or, when asked, with the strokes on several threads at once.
#pragma once

#include "Brask/Codec/Attributes.h"
#include "Brask/Codec/SmpCodec.h"
#include "Brask/Codec/SmpStream.h"
#include "Brask/Codec/Util/DecodeMultiThreaded.h"
#include "Brask/Codec/Util/InstrumentIO.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace VektoraTest {

// Read-only stream over bytes it does not own (one per thread over shared bytes).
class CByteView : public Brask::Codec::Util::CBinStreamRef {
public:
    using CBinStreamRef::CBinStreamRef;
    explicit CByteView(const std::vector<uint8_t>& bytes) : CBinStreamRef(bytes.data(), static_cast<int>(bytes.size()))
    {
    }
};

// One stroke to synthesise: a decaying two-partial tone (or silence, or noise).
struct SStrokeShape {
    int frames = 1000;
    int channels = 1;         // 1 or 2
    int secondStartFrame = 0; // 0: none
    int loopBeginFrame = -1;  // -1: one-shot
    double amplitude = 20000; // of a 16-bit source; 0: silence; < 0: full-scale noise
};

using SStrokeData = Brask::Codec::Util::SStroke;
using SInstrumentData = Brask::Codec::Util::SInstrument; // strokes in the map's stroke list order

// An instrument with one zone per stroke (root keys from 36), stroke ids 1..n,
// names "Test"/"Kit"/"One", the revision and a category (Piano, sub 1).
void SynthesizeInstrument(const std::vector<SStrokeShape>& shapes, SInstrumentData& out, unsigned seed = 1,
                          unsigned revision = 3);

// One stroke of the given shape with the id and root key (loop flag, samples
// and their attributes: 44.1 kHz, 16-bit source, peak); seed varies the tone.
void SynthesizeStroke(const SStrokeShape& shape, int id, int rootKey, unsigned seed, SStrokeData& out);

// The inner section stream of the instrument encoded for the identity with
// the conversion's options (target depth 14, normalise mode 2 unless given).
// With threads > 1 the strokes are encoded concurrently. Throws the encoder's
// exception.
std::vector<uint8_t> EncodeInstrument(const SInstrumentData& instrument, const Brask::Codec::SCodec& codec,
                                      int threads = 1, int normalizeMode = 2);

// Decodes a section stream; throws the decoder's exception. fileName is handed
// to the decoder (name parts of old formats). With threads > 1 the strokes are
// decoded concurrently, each thread through its own view. *strokeStage tells
// whether a throw came from a stroke (after DecodeBegin).
void DecodeInstrument(const std::vector<uint8_t>& payload, const std::string& fileName, SInstrumentData& out,
                      int threads = 1, bool* strokeStage = nullptr);

// Encodes the instrument and writes it as a BIN container file (header version
// 0, type vsmp, the container version of the identity and revision).
void WriteInstrumentFile(const std::string& path, const SInstrumentData& instrument, const Brask::Codec::SCodec& codec);
// Writes a BIN container around a payload.
void WriteBinContainer(const std::string& path, const std::vector<uint8_t>& payload, uint32_t version,
                       uint32_t category = 0xFFFFFFFFu);

// Reads a BIN container's payload (check values proven); false when it cannot.
bool ReadBinPayload(const std::string& path, std::vector<uint8_t>* payload);

// Decodes a sample file with the codec factories; false when it cannot be
// read or decoded. fileName is handed to the decoder (name parts of old formats).
bool DecodeInstrumentFile(const std::string& path, SInstrumentData& out, Brask::Codec::SCodec* codec = nullptr);

// The value a stroke plays at position p (interleaved samples): positions past
// the loop begin wrap into the loop; outside the stream 0.
int PlayedSample(const Brask::Codec::CSmpStream& samples, int64_t p);

// Whether b plays what a plays over b's whole length (a's values shifted by
// shift bits, as a conversion to a lower bit depth does). On a difference the
// message tells where.
bool SamePlayback(const Brask::Codec::CSmpStream& a, const Brask::Codec::CSmpStream& b, int shift,
                  std::string* message);

} // namespace VektoraTest
