/*
 * Builds fake instrument files and the fake codec objects that the pipeline tests plug into the
 * production bundles, transcoder and batch. MakeFakeInstrument and FakePayload produce a
 * big-endian stroke table, and ReadHead and ReadStroke parse the same layout back for ReadFakeFile
 * and CFakeDecoder. Every decoder, encoder, bundle and transcoder shares one SFakePlan by
 * reference. Each one reads its planned throws, gates and thread failures from that plan and
 * writes its counters and event log back into it. The decoder must run DecodeBegin before
 * DecodeStroke, because DecodeBegin records the offsets that the stroke jobs seek to. Likewise,
 * EncodeBegin sizes the stroke slots that EncodeStroke fills and EncodeEnd serializes.
 */
#include "FakeCodec.h"

#include "common/InstrumentFactory.h"
#include "common/TestSupport.h"

#include <algorithm>
#include <stdexcept>

namespace PipelineTest {

using namespace Brask::Codec;
using namespace Brask::Codec::Util;

namespace {

constexpr uint32_t kMagic = 0x46414B45; // "FAKE"
constexpr uint32_t kFlagLoop = 1;
constexpr uint32_t kFlagFails = 2;

// kOtherException becomes a std::runtime_error, and any other value is cast to the decoder's or
// the encoder's exception enum, so a plan can pick any code by number.
[[noreturn]] void Throw(int value, bool decode)
{
    if (value == SFakePlan::kOtherException)
        throw std::runtime_error("fake failure");
    if (decode)
        throw static_cast<CSmpDecode::EException>(value);
    throw static_cast<CSmpEncode::EException>(value);
}

// Writes the most significant byte first, so 0x01020304 becomes 01 02 03 04. ReadStroke's GetU32
// and GetS32 read these bytes back.
void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

// Reads one stroke record at the stream's position; false when it does not fit.
bool ReadStroke(const CBinStream& in, SFakeStroke* stroke)
{
    // Each record has a fixed 32-byte head of eight 32-bit fields, followed by count samples of 4
    // bytes each.
    const uint32_t size = static_cast<uint32_t>(in.GetSize());
    if (in.Tell() + 32 > size)
        return false;
    stroke->id = in.GetU32();
    stroke->channels = in.GetU32();
    stroke->rate = in.GetU32();
    const uint32_t flags = in.GetU32();
    stroke->loop = (flags & kFlagLoop) != 0;
    stroke->decodeFails = (flags & kFlagFails) != 0;
    stroke->secondStart = in.GetS32();
    stroke->loopBegin = in.GetS32();
    stroke->loopEnd = in.GetS32();
    const uint32_t count = in.GetU32();
    // Dividing the remaining bytes avoids overflowing count * 4. For example, with 40 bytes left,
    // at most 10 samples are accepted and a larger count fails.
    if (count > (size - in.Tell()) / 4)
        return false;
    stroke->samples.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        stroke->samples[i] = in.GetS32();
    return true;
}

// Always rewinds to 0 and needs the full 16-byte head of magic, revision, category and count. On
// success the stream is left at the first stroke record.
bool ReadHead(const CBinStream& in, SFakeInstrument* instrument, uint32_t* count)
{
    in.Seek(0);
    if (in.GetSize() < 16 || in.GetU32() != kMagic)
        return false;
    instrument->revision = in.GetU32();
    instrument->category = in.GetU32();
    *count = in.GetU32();
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Files

SFakeInstrument MakeFakeInstrument(unsigned count, unsigned seed)
{
    SFakeInstrument instrument;
    instrument.revision = 2;
    instrument.category = (8u << 16) | 1u; // Piano, sub 1
    // The samples depend only on seed, so equal arguments give equal instruments and files.
    uint32_t state = seed * 2654435761u + 12345u;
    for (unsigned i = 0; i < count; ++i) {
        SFakeStroke stroke;
        stroke.id = i + 1;
        // Odd ids are stereo and every third stroke (i = 1, 4, 7, ...) loops. For example, i = 0
        // gives mono with 50 frames, i = 1 gives stereo with 87 frames and 174 samples, and i = 2
        // gives mono with 124 frames.
        stroke.channels = (i % 2) ? 2 : 1;
        stroke.loop = (i % 3) == 1;
        const unsigned frames = 50 + (i * 37) % 200;
        stroke.samples.resize(frames * stroke.channels);
        for (int32_t& v : stroke.samples) {
            state = state * 1664525u + 1013904223u;
            // The top 14 bits of state, minus 8192, keep each sample within -8192..8191. That
            // matches the 14-bit depth the decoder reports.
            v = static_cast<int32_t>(state >> 18) - 8192;
        }
        stroke.loopEnd = static_cast<int32_t>(stroke.samples.size());
        // A looped stroke loops over its second half, so i = 1 gets 87..174. A one-shot stroke
        // ends 8 frames early, so i = 0 gets 42..50.
        stroke.loopBegin =
            stroke.loop ? stroke.loopEnd / 2 : stroke.loopEnd - 8 * static_cast<int32_t>(stroke.channels);
        stroke.secondStart = 0;
        instrument.strokes.push_back(stroke);
    }
    return instrument;
}

std::vector<uint8_t> FakePayload(const SFakeInstrument& instrument)
{
    std::vector<uint8_t> out;
    Put32(out, kMagic);
    Put32(out, instrument.revision);
    Put32(out, instrument.category);
    Put32(out, static_cast<uint32_t>(instrument.strokes.size()));
    for (const SFakeStroke& s : instrument.strokes) {
        Put32(out, s.id);
        Put32(out, s.channels);
        Put32(out, s.rate);
        Put32(out, (s.loop ? kFlagLoop : 0) | (s.decodeFails ? kFlagFails : 0));
        // Signed fields keep their two's complement bits through the cast, and GetS32 restores
        // them when read back.
        Put32(out, static_cast<uint32_t>(s.secondStart));
        Put32(out, static_cast<uint32_t>(s.loopBegin));
        Put32(out, static_cast<uint32_t>(s.loopEnd));
        Put32(out, static_cast<uint32_t>(s.samples.size()));
        for (int32_t v : s.samples)
            Put32(out, static_cast<uint32_t>(v));
    }
    return out;
}

void WriteBinFile(const std::string& path, const std::vector<uint8_t>& payload, uint32_t version)
{
    VektoraTest::WriteBinContainer(path, payload, version);
}

void WriteFakeFile(const std::string& path, const SFakeInstrument& instrument)
{
    WriteBinFile(path, FakePayload(instrument));
}

// Returns false when the file cannot be opened or read, when the head or magic is wrong, when any
// record is truncated, or when bytes follow the last stroke.
bool ReadFakeFile(const std::string& path, SFakeInstrument* instrument)
{
    CBinInputVektFile file(VektoraTest::PathText(path));
    if (!file.IsOpened())
        return false;
    std::vector<uint8_t> bytes(file.GetSize());
    if (!file.Get(bytes.data(), bytes.size()))
        return false;
    CBinStreamRef in(bytes.data(), static_cast<int>(bytes.size()));
    uint32_t count = 0;
    *instrument = SFakeInstrument();
    if (!ReadHead(in, instrument, &count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        SFakeStroke stroke;
        if (!ReadStroke(in, &stroke))
            return false;
        instrument->strokes.push_back(stroke);
    }
    // Rejects trailing bytes after the declared strokes, so the payload must match the stroke
    // count exactly.
    return static_cast<int>(in.Tell()) == in.GetSize();
}

// ---------------------------------------------------------------------------
// CGate

void CGate::Hold(uint32_t id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_held.insert(id);
}

void CGate::HoldAll()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_holdAll = true;
}

void CGate::Pass(uint32_t id)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // m_waiting counts jobs inside Pass until they leave, whether they were released or timed out,
    // and Waiting() reports that count.
    ++m_waiting;
    // Wakes the other waiters so that they re-check the predicate under the lock.
    m_changed.notify_all();
    // Bounded: when a test fails before it releases the gate, its driver is
    // destroyed first and waits for this job; the test then fails, never hangs.
    m_changed.wait_for(lock, kHoldLimit, [&] { return !m_holdAll && m_held.count(id) == 0; });
    // Runs after wait_for returns for either reason, so a job that hit kHoldLimit while still held
    // also leaves the count.
    --m_waiting;
}

void CGate::Release(uint32_t id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_held.erase(id);
    m_changed.notify_all();
}

void CGate::ReleaseAll()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_held.clear();
    // Clears both the per-id holds and the hold-all flag, so each waiting job passes.
    m_holdAll = false;
    m_changed.notify_all();
}

unsigned CGate::Waiting() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_waiting;
}

// ---------------------------------------------------------------------------
// SFakePlan

void SFakePlan::Log(const std::string& event)
{
    std::lock_guard<std::mutex> lock(m_logMutex);
    m_events.push_back(event);
}

std::vector<std::string> SFakePlan::Events() const
{
    std::lock_guard<std::mutex> lock(m_logMutex);
    return m_events;
}

namespace {

// Counts the strokes at work and the most at work at once.
class CActiveStroke {
public:
    explicit CActiveStroke(SFakePlan& plan) : m_plan(plan)
    {
        // With compare_exchange_weak, seen is reloaded on failure and the loop ends once now is no
        // longer above it or the store succeeds. For example, three active strokes against a
        // recorded maximum of 2 store 3.
        const int now = ++m_plan.activeStrokes;
        int seen = m_plan.maxActiveStrokes.load();
        while (now > seen && !m_plan.maxActiveStrokes.compare_exchange_weak(seen, now)) {
        }
    }
    ~CActiveStroke() { --m_plan.activeStrokes; }

private:
    SFakePlan& m_plan;
};

} // namespace

SCodec FakeProbe(const CBinStream& input)
{
    // The caller's position is restored, so probing never moves the stream it will read next.
    // Inputs shorter than 4 bytes are not fake.
    const uint32_t remembered = input.Tell();
    input.Seek(0);
    const bool fake = input.GetSize() >= 4 && input.GetU32() == kMagic;
    input.Seek(remembered);
    return fake ? SCodec(3, 2) : SCodec();
}

// ---------------------------------------------------------------------------
// CFakeDecoder

CFakeDecoder::CFakeDecoder(SFakePlan& plan, const wxString& fileName)
    : m_plan(plan), m_name(fileName.ToStdString(wxConvUTF8))
{
    ++m_plan.liveDecoders;
}

CFakeDecoder::~CFakeDecoder()
{
    --m_plan.liveDecoders;
}

void CFakeDecoder::DecodeBegin(const CBinStream& input, CAttributes* attributes)
{
    // The event is logged before any planned throw, so a failing begin still shows in Events().
    m_plan.Log("D+" + m_name);
    if (m_plan.decodeBeginThrow != SFakePlan::kNone)
        Throw(m_plan.decodeBeginThrow, true);
    SFakeInstrument head;
    uint32_t count = 0;
    if (!ReadHead(input, &head, &count))
        throw CSmpDecode::kDecodeFailed;

    SCommonAttributes& common = attributes->AddCommon();
    common.SetRevision(head.revision);
    common.SetName(wxString::FromUTF8(m_name), "", "", false);
    // 0xFFFFFFFF means no category. Otherwise the high 16 bits give the main category and the low
    // 8 bits give the sub category, so (8 << 16) | 1 yields 8 and 1.
    if (head.category != 0xFFFFFFFFu) {
        SCategoryAttributes* category = attributes->AddCategory();
        category->mainCategory = static_cast<int>(head.category >> 16);
        category->subCategory = static_cast<uint8_t>(head.category & 0xFF);
    }
    SMapAttributes& map = attributes->AddMap();
    // All strokes go into one zone, in file order.
    map.AddZone(SMapAttributes::SZoneParams(60));
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = input.Tell();
        SFakeStroke stroke;
        if (!ReadStroke(input, &stroke))
            throw CSmpDecode::kMapSectionFirst;
        // Records the offset of each record's head by stroke id so that DecodeStroke can seek
        // straight to it. A repeated id keeps the offset of its last record.
        m_offsets[stroke.id] = offset;
        map.AddStroke(SMapAttributes::SStrokeParams(static_cast<int>(stroke.id)));
    }
    m_total = count;
}

void CFakeDecoder::DecodeStroke(unsigned strokeId, const CBinStream& input, SStrokeAttributes* strokeAttributes,
                                CSmpStream* samples)
{
    // Constructed before the gate, so a held job already counts as active in activeStrokes.
    CActiveStroke active(m_plan);
    m_plan.decodeGate.Pass(strokeId);
    // A planned throw for this id takes precedence over the file data and over the decodeFails
    // flag.
    const auto planned = m_plan.decodeStrokeThrow.find(strokeId);
    if (planned != m_plan.decodeStrokeThrow.end())
        Throw(planned->second, true);
    const auto found = m_offsets.find(strokeId);
    if (found == m_offsets.end())
        throw CSmpDecode::kDecodeFailed;
    input.Seek(found->second);
    SFakeStroke stroke;
    if (!ReadStroke(input, &stroke))
        throw CSmpDecode::kDecodeFailed;
    if (stroke.decodeFails)
        throw CSmpDecode::kStrokeSection;

    strokeAttributes->SetID(static_cast<int>(stroke.id));
    strokeAttributes->EnableLoop(stroke.loop);
    samples->Write(stroke.samples.data(), static_cast<unsigned>(stroke.samples.size()));
    SSmpAttributes smp;
    smp.sampleRate = static_cast<int32_t>(stroke.rate);
    smp.channelCnt = static_cast<int32_t>(stroke.channels);
    smp.srcBitDepth = 14;
    smp.secondStart = stroke.secondStart;
    smp.loopBegin = stroke.loopBegin;
    smp.loopEnd = stroke.loopEnd;
    samples->SetAttributes(smp);
    // Counts only strokes that were decoded completely; every throw above skips it.
    ++m_plan.decodedStrokes;
}

void CFakeDecoder::DecodeEnd(const CBinStream& /*input*/, CAttributes* /*attributes*/)
{
    m_plan.Log("D-" + m_name);
    if (m_plan.decodeEndThrow != SFakePlan::kNone)
        Throw(m_plan.decodeEndThrow, true);
}

// ---------------------------------------------------------------------------
// CFakeEncoder

CFakeEncoder::CFakeEncoder(SFakePlan& plan, CProgress& progress) : m_plan(plan), m_progress(progress)
{
    ++m_plan.liveEncoders;
}

CFakeEncoder::~CFakeEncoder()
{
    --m_plan.liveEncoders;
}

void CFakeEncoder::EncodeBegin(const CAttributes& attributes)
{
    // Takes the name from the common attributes, which CFakeDecoder sets from the source file
    // name, so the D and E events of one file match.
    m_name = attributes.GetCommon().GetName(0).ToStdString(wxConvUTF8);
    m_plan.Log("E+" + m_name);
    if (m_plan.encodeBeginThrow != SFakePlan::kNone)
        Throw(m_plan.encodeBeginThrow, false);
    m_instrument.revision = attributes.GetCommon().GetRevision();
    // Without a category attribute the default 0xFFFFFFFF is kept, so "no category" survives a
    // round trip.
    if (const SCategoryAttributes* category = attributes.GetCategory())
        m_instrument.category = (static_cast<uint32_t>(category->mainCategory) << 16) | category->subCategory;
    for (const SMapAttributes::SStrokeParams& stroke : attributes.GetMap().GetStrokeList()) {
        // Each map stroke gets a slot in map order before any job runs, so the vector never grows
        // while EncodeStroke fills it. A repeated id points at its last slot.
        m_index[static_cast<uint32_t>(stroke.GetId())] = m_instrument.strokes.size();
        m_instrument.strokes.emplace_back();
    }
    // 16 bytes is the payload head. EncodeEnd reports the rest, so the produced total equals the
    // payload size.
    m_progress.AddProducedBytes(16);
}

void CFakeEncoder::EncodeStroke(const SStrokeAttributes& strokeAttributes, const CSmpStream& samples)
{
    CActiveStroke active(m_plan);
    const uint32_t id = static_cast<uint32_t>(strokeAttributes.GetID());
    m_plan.encodeGate.Pass(id);
    const auto planned = m_plan.encodeStrokeThrow.find(id);
    if (planned != m_plan.encodeStrokeThrow.end())
        Throw(planned->second, false);
    const auto found = m_index.find(id);
    // A stroke whose id was not in the map fails with kNoIntermediate.
    if (found == m_index.end())
        throw CSmpEncode::kNoIntermediate;

    SFakeStroke stroke;
    stroke.id = id;
    stroke.loop = strokeAttributes.IsLoop();
    stroke.channels = static_cast<uint32_t>(samples.GetChannelCnt());
    stroke.rate = static_cast<uint32_t>(samples.GetSampleRate());
    stroke.secondStart = samples.GetSecondStart();
    stroke.loopBegin = samples.GetLoopBegin();
    stroke.loopEnd = samples.GetLoopEnd();
    stroke.samples.resize(samples.GetLength());
    samples.ReadAt(stroke.samples.data(), samples.GetLength(), 0);

    // Reports 4 consumed bytes per sample, the size of each stored int32_t.
    m_progress.AddConsumedBytes(stroke.samples.size() * 4);
    for (const CProgress::SBlockStats& block : m_plan.blockStatsPerStroke)
        m_progress.AddBlockStats(block);
    {
        // Jobs may finish concurrently, and the lock serializes their writes into the preallocated
        // slots.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_instrument.strokes[found->second] = std::move(stroke);
    }
    ++m_plan.encodedStrokes;
}

void CFakeEncoder::EncodeEnd(CBinStream* output)
{
    m_plan.Log("E-" + m_name);
    const std::vector<uint8_t> payload = FakePayload(m_instrument);
    if (m_plan.encodeEndThrow != SFakePlan::kNone) {
        // When a throw is planned, the first encodeEndFailureBytes bytes (at most the whole
        // payload) are written first, leaving partial output for the pipeline to deal with.
        for (unsigned i = 0; i < m_plan.encodeEndFailureBytes && i < payload.size(); ++i)
            output->PutU8(payload[i]);
        Throw(m_plan.encodeEndThrow, false);
    }
    for (uint8_t b : payload)
        output->PutU8(b);
    // Adds the bytes after the 16-byte head, which EncodeBegin already counted.
    m_progress.AddProducedBytes(payload.size() - 16);
}

// ---------------------------------------------------------------------------
// Bundles, transcoder, batch

namespace {

// A stroke job whose system thread cannot be created.
template <class TThread, class TData>
class CUnstartable : public TThread {
public:
    explicit CUnstartable(TData& data) : TThread(data) {}

protected:
    // Reporting wxTHREAD_NO_RESOURCE makes thread creation fail while the job data itself stays
    // valid.
    wxThreadError CreateSystemThread() override { return wxTHREAD_NO_RESOURCE; }
};

} // namespace

CFakeDecodeBundle::CFakeDecodeBundle(SFakePlan& plan, const wxString& path, INotifyDecode& notify)
    : CDecodeBundle(path, notify), m_plan(plan)
{
    // A zero or negative limit keeps the bundle's own abort limit.
    if (plan.abortLimitMs > 0)
        SetAbortLimit(plan.abortLimitMs);
}

SCodec CFakeDecodeBundle::ProbeInput(const CBinStream& input)
{
    return FakeProbe(input);
}

std::unique_ptr<CSmpDecode> CFakeDecodeBundle::NewDecoder(const SCodec& /*codec*/, const SDecodeAttributes& attributes)
{
    return std::make_unique<CFakeDecoder>(m_plan, attributes.fileName);
}

Brask::Thread::CThreadBase* CFakeDecodeBundle::MultiThread_CreateThread(unsigned index)
{
    // Jobs at or beyond decodeThreadFailFrom get a thread that cannot start. The default ~0u keeps
    // every job on the normal path, and an index without a job falls through as well.
    if (index >= m_plan.decodeThreadFailFrom && GetJob(index))
        return new CUnstartable<CDecodeStrokeThread, CDecodeData>(*GetJob(index));
    return CDecodeBundle::MultiThread_CreateThread(index);
}

CFakeEncodeBundle::CFakeEncodeBundle(SFakePlan& plan, const SCodec& codec, const wxString& path, IProgress& progress,
                                     INotifyEncode& notify, const CCheck& check)
    : CEncodeBundle(codec, path, progress, notify, check), m_plan(plan)
{
    if (plan.abortLimitMs > 0)
        SetAbortLimit(plan.abortLimitMs);
}

std::unique_ptr<CSmpEncode> CFakeEncodeBundle::NewEncoder(const SCodec& /*codec*/,
                                                          const SEncodeAttributes& /*attributes*/, CProgress& progress)
{
    return std::make_unique<CFakeEncoder>(m_plan, progress);
}

Brask::Thread::CThreadBase* CFakeEncodeBundle::MultiThread_CreateThread(unsigned index)
{
    // Same rule as the decode bundle, using encodeThreadFailFrom.
    if (index >= m_plan.encodeThreadFailFrom && GetJob(index))
        return new CUnstartable<CEncodeStrokeThread, CEncodeData>(*GetJob(index));
    return CEncodeBundle::MultiThread_CreateThread(index);
}

// Incremented and decremented by each CFakeTranscode constructor and destructor, so tests can
// check that every transcoder was deleted.
std::atomic<int> CFakeTranscode::s_live{0};

CFakeTranscode::CFakeTranscode(SFakePlan& plan, const Brask::Transcode::STranscodeAttributesFile& parameters,
                               Brask::Transcode::ITranscode& client)
    : CTranscode(parameters, client), m_plan(plan)
{
    ++s_live;
}

CFakeTranscode::~CFakeTranscode()
{
    --s_live;
}

std::unique_ptr<CDecodeBundle> CFakeTranscode::NewDecodeBundle()
{
    return std::make_unique<CFakeDecodeBundle>(m_plan, GetParameters().sourcePath, *this);
}

std::unique_ptr<CEncodeBundle> CFakeTranscode::NewEncodeBundle()
{
    // The transcoder itself serves as both the progress sink and the encode notifier for its
    // bundle.
    return std::make_unique<CFakeEncodeBundle>(m_plan, GetParameters().targetCodec, GetParameters().targetPath, *this,
                                               *this, GetBundleCheck());
}

CFakeTranscodeMulti::CFakeTranscodeMulti(SFakePlan& plan, Brask::Transcode::ITranscode& client,
                                         const Brask::Transcode::STranscodeInfo& parameters,
                                         const wxArrayString& inputs, EOutput mode)
    : CTranscodeMulti(client, parameters, inputs, mode), m_plan(plan)
{
}

std::unique_ptr<Brask::Transcode::CTranscode>
CFakeTranscodeMulti::NewTranscode(const Brask::Transcode::STranscodeAttributesFile& parameters,
                                  Brask::Transcode::ITranscode& client)
{
    // Each file of the batch gets a CFakeTranscode that shares this batch's plan.
    return std::make_unique<CFakeTranscode>(m_plan, parameters, client);
}

} // namespace PipelineTest
