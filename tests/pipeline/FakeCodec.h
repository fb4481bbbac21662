// A small stand-in codec for the pipeline tests, so that the drivers, the
// transcoder and the batch can be driven into every outcome: failures at each
// step, jobs held at a gate, threads that cannot start, statistics.
//
// Fake files are real BIN containers (written with the project's container
// writer) whose payload is a simple big-endian stroke table:
//   "FAKE", revision, category code (0xFFFFFFFF: none), stroke count,
//   then per stroke: id, channel count, sample rate, flags (1 loop, 2 the
//   decoder fails on it), second start, loop begin, loop end, sample count,
//   samples (32-bit each).
// The fake decoder reads it into the attributes (one zone holding the strokes
// in file order) and sample streams; the fake encoder writes the same format
// back, strokes in the order of the map. A conversion therefore preserves the
// samples exactly, and outputs can be decoded and compared.
//
// The bundles, transcoder and batch subclasses inject the fake codec through
// the protected factory hooks of the production classes.
#pragma once

#include "Brask/Codec/Attributes.h"
#include "Brask/Codec/BinStream.h"
#include "Brask/Codec/SmpCodec.h"
#include "Brask/Codec/SmpStream.h"
#include "Brask/Codec/Util/DecodeMultiThreaded.h"
#include "Brask/Codec/Util/EncodeMultiThreaded.h"
#include "Brask/Transcode/Transcode.h"
#include "Brask/Transcode/TranscodeMulti.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace PipelineTest {

using Brask::Codec::CAttributes;
using Brask::Codec::CBinStream;
using Brask::Codec::CProgress;
using Brask::Codec::CSmpDecode;
using Brask::Codec::CSmpEncode;
using Brask::Codec::CSmpStream;
using Brask::Codec::SCodec;
using Brask::Codec::SStrokeAttributes;

struct SFakeStroke {
    uint32_t id = 0;
    uint32_t channels = 1;
    uint32_t rate = 44100;
    bool loop = false;
    bool decodeFails = false;
    int32_t secondStart = 0;
    int32_t loopBegin = 0;
    int32_t loopEnd = 0;
    std::vector<int32_t> samples;
};

struct SFakeInstrument {
    uint32_t revision = 0;
    uint32_t category = 0xFFFFFFFFu;
    std::vector<SFakeStroke> strokes;
};

// count strokes with ids 1..count, alternating mono/stereo and one-shot/loop,
// each with its own deterministic samples.
SFakeInstrument MakeFakeInstrument(unsigned count, unsigned seed = 1);

std::vector<uint8_t> FakePayload(const SFakeInstrument& instrument);
// Writes a BIN container (header version 0, type vsmp, content version 300).
void WriteFakeFile(const std::string& path, const SFakeInstrument& instrument);
// Writes a BIN container around arbitrary payload bytes.
void WriteBinFile(const std::string& path, const std::vector<uint8_t>& payload, uint32_t version = 300);
// Reads a fake file back through the container reader; false when it is not one.
bool ReadFakeFile(const std::string& path, SFakeInstrument* instrument);

// Jobs wait at the gate (when their stroke id is gated) until released.
class CGate {
public:
    void Hold(uint32_t id);
    void HoldAll();
    // Called by a job: waits while its id is held.
    void Pass(uint32_t id);
    void Release(uint32_t id);
    void ReleaseAll();
    unsigned Waiting() const;

    static constexpr std::chrono::seconds kHoldLimit{60};

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::set<uint32_t> m_held;
    bool m_holdAll = false;
    unsigned m_waiting = 0;
};

// What the fake codec does; shared by every fake object of a test.
struct SFakePlan {
    static constexpr int kNone = -1000;
    static constexpr int kOtherException = -2000; // throws std::runtime_error

    int decodeBeginThrow = kNone;
    int decodeEndThrow = kNone;
    std::map<uint32_t, int> decodeStrokeThrow; // stroke id -> value thrown
    int encodeBeginThrow = kNone;
    int encodeEndThrow = kNone;
    std::map<uint32_t, int> encodeStrokeThrow;
    unsigned encodeEndFailureBytes = 0; // bytes written before EncodeEnd throws

    CGate decodeGate;
    CGate encodeGate;

    // Decode/encode stroke jobs for index >= this cannot start a thread.
    unsigned decodeThreadFailFrom = ~0u;
    unsigned encodeThreadFailFrom = ~0u;
    int abortLimitMs = 0; // 0: keep the runner's limit

    // Per encoded stroke: blocks of (filter order, bit width, density) reported.
    std::vector<CProgress::SBlockStats> blockStatsPerStroke;

    // Records, in order, what each codec object did ("D+name", "D-name",
    // "E+name", "E-name": begin and end of decoding and encoding per file).
    void Log(const std::string& event);
    std::vector<std::string> Events() const;

    std::atomic<int> activeStrokes{0};
    std::atomic<int> maxActiveStrokes{0};
    std::atomic<int> decodedStrokes{0};
    std::atomic<int> encodedStrokes{0};
    std::atomic<int> liveDecoders{0};
    std::atomic<int> liveEncoders{0};
    // Reversed order of completion: stroke i waits until strokes > i are done.
    bool completeInReverse = false;
    std::atomic<unsigned> reverseNext{0};

private:
    mutable std::mutex m_logMutex;
    std::vector<std::string> m_events;
};

SCodec FakeProbe(const CBinStream& input);

class CFakeDecoder : public CSmpDecode {
public:
    CFakeDecoder(SFakePlan& plan, const wxString& fileName);
    ~CFakeDecoder() override;

    void DecodeBegin(const CBinStream& input, CAttributes* attributes) override;
    void DecodeStroke(unsigned strokeId, const CBinStream& input, SStrokeAttributes* strokeAttributes,
                      CSmpStream* samples) override;
    void DecodeEnd(const CBinStream& input, CAttributes* attributes) override;

private:
    SFakePlan& m_plan;
    std::string m_name;
    std::map<uint32_t, uint32_t> m_offsets; // stroke id -> payload offset of its record
    unsigned m_total = 0;
};

class CFakeEncoder : public CSmpEncode {
public:
    CFakeEncoder(SFakePlan& plan, CProgress& progress);
    ~CFakeEncoder() override;

    void EncodeBegin(const CAttributes& attributes) override;
    void EncodeStroke(const SStrokeAttributes& strokeAttributes, const CSmpStream& samples) override;
    void EncodeEnd(CBinStream* output) override;

private:
    SFakePlan& m_plan;
    CProgress& m_progress;
    std::string m_name;
    SFakeInstrument m_instrument; // strokes in map order, filled by the jobs
    std::map<uint32_t, size_t> m_index;
    std::mutex m_mutex;
};

class CFakeDecodeBundle : public Brask::Codec::Util::CDecodeBundle {
public:
    CFakeDecodeBundle(SFakePlan& plan, const wxString& path, Brask::Codec::Util::INotifyDecode& notify);

protected:
    SCodec ProbeInput(const CBinStream& input) override;
    std::unique_ptr<CSmpDecode> NewDecoder(const SCodec& codec,
                                           const Brask::Codec::SDecodeAttributes& attributes) override;
    Brask::Thread::CThreadBase* MultiThread_CreateThread(unsigned index) override;

private:
    SFakePlan& m_plan;
};

class CFakeEncodeBundle : public Brask::Codec::Util::CEncodeBundle {
public:
    CFakeEncodeBundle(SFakePlan& plan, const SCodec& codec, const wxString& path,
                      Brask::Codec::Util::IProgress& progress, Brask::Codec::Util::INotifyEncode& notify,
                      const CCheck& check = nullptr);

protected:
    std::unique_ptr<CSmpEncode> NewEncoder(const SCodec& codec, const Brask::Codec::SEncodeAttributes& attributes,
                                           CProgress& progress) override;
    Brask::Thread::CThreadBase* MultiThread_CreateThread(unsigned index) override;

private:
    SFakePlan& m_plan;
};

class CFakeTranscode : public Brask::Transcode::CTranscode {
public:
    CFakeTranscode(SFakePlan& plan, const Brask::Transcode::STranscodeAttributesFile& parameters,
                   Brask::Transcode::ITranscode& client);
    ~CFakeTranscode() override;
    static std::atomic<int> s_live; // transcoders not yet deleted

protected:
    std::unique_ptr<Brask::Codec::Util::CDecodeBundle> NewDecodeBundle() override;
    std::unique_ptr<Brask::Codec::Util::CEncodeBundle> NewEncodeBundle() override;
    // Fake files hold a stroke table, no map: nothing for the output check.
    wxString CheckWrittenOutput(const Brask::Transcode::SWrittenResult& /*result*/) override { return wxString(); }

private:
    SFakePlan& m_plan;
};

class CFakeTranscodeMulti : public Brask::Transcode::CTranscodeMulti {
public:
    CFakeTranscodeMulti(SFakePlan& plan, Brask::Transcode::ITranscode& client,
                        const Brask::Transcode::STranscodeInfo& parameters, const wxArrayString& inputs, EOutput mode);

protected:
    std::unique_ptr<Brask::Transcode::CTranscode>
    NewTranscode(const Brask::Transcode::STranscodeAttributesFile& parameters,
                 Brask::Transcode::ITranscode& client) override;

private:
    SFakePlan& m_plan;
};

} // namespace PipelineTest
