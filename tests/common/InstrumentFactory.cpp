/*
 * Builds synthetic instruments for tests and passes them through the core's codec.
 * SynthesizeInstrument fills the attributes and calls SynthesizeStroke once per shape, which
 * renders samples with MakeSamples and records their attributes. EncodeInstrument and
 * DecodeInstrument wrap Util::EncodeInstrument and Util::DecodeInstrument, take a job runner from
 * Runner, and turn a reported SCodecFailure back into the codec's exception type through Rethrow.
 * The container and file helpers go through the BIN file streams or the core's instrument reader
 * and writer. PlayedSample and SamePlayback compare decoded streams position by position, folding
 * positions past the loop begin back into the loop.
 */
#include "InstrumentFactory.h"

#include "Brask/Codec/BinStream.h"
#include "Brask/FileStream/BINFileStream.h"
#include "Brask/FileStream/MetaData.h"
#include "Brask/FileSystem/FileType.h"
#include "Pexa/SampCategory.h"

#include <wx/filename.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <random>
#include <stdexcept>
#include <thread>

using namespace Brask::Codec;

namespace VektoraTest {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Renders frames×channels interleaved samples, repeatable for a given seed because the generator
// is seeded from it. The base frequency also comes from the seed: seed 1 gives 80 + 1×17 = 97 Hz,
// and each further channel sits 25 Hz higher. A negative amplitude yields uniform values over the
// full 16-bit range. Otherwise the tone decays with exp(-3t), is divided by 1.4 so both partials
// together stay near ±1, gets a faint hiss, and is clamped to [-1, 1] before scaling, so amplitude
// 0 gives all zeros.
std::vector<int> MakeSamples(const SStrokeShape& s, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> hiss(0.0, 1.0);
    std::uniform_int_distribution<int> noise(-32768, 32767);
    std::vector<int> v;
    v.reserve(static_cast<size_t>(s.frames) * static_cast<size_t>(s.channels));
    const double f0 = 80.0 + (seed % 13) * 17.0;
    for (int i = 0; i < s.frames; ++i) {
        for (int ch = 0; ch < s.channels; ++ch) {
            if (s.amplitude < 0) {
                v.push_back(noise(rng));
                continue;
            }
            // Time in seconds at the 44100 Hz rate that SynthesizeStroke records for the stream.
            const double t = i / 44100.0;
            const double x = std::exp(-t * 3.0) *
                    (std::sin(2 * kPi * (f0 + 25 * ch) * t) + 0.4 * std::sin(2 * kPi * 3 * f0 * t + 1.0)) / 1.4 +
                hiss(rng) * 0.001;
            // Clamping before scaling keeps every value within ±amplitude. For example, x = 0.5 at
            // amplitude 20000 gives 10000.
            v.push_back(static_cast<int>(std::lround(std::max(-1.0, std::min(1.0, x)) * s.amplitude)));
        }
    }
    return v;
}

// Runs the stroke jobs on up to threads threads; one thread runs them in order.
Util::CStrokeJobRunner Runner(int threads)
{
    // Any count of 1 or less, including 0 and negative counts, takes the in-order path.
    if (threads <= 1)
        return nullptr;
    return [threads](size_t count, const std::function<void(size_t)>& job) {
        // Indices come from a shared fetch-and-increment counter, so each index in 0..count-1 goes
        // to exactly one worker, and workers stop once the counter passes count. The workers
        // capture next and job by reference, which holds because every thread is joined before the
        // lambda returns.
        std::atomic<size_t> next{0};
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&] {
                for (size_t i; (i = next++) < count;)
                    job(i);
            });
        for (auto& t : pool)
            t.join();
    };
}

// Throws what the codec threw at the failing step, as the helpers promise.
template <class TException>
[[noreturn]] void Rethrow(const Util::SCodecFailure& failure)
{
    // A failure flagged as foreign, or one with a negative exception code, cannot be expressed as
    // TException and is reported as a generic runtime_error.
    if (failure.foreign || failure.exception < 0)
        throw std::runtime_error("the codec failed with an exception of another kind");
    // Otherwise the stored code is converted to the codec's exception type and thrown by value, so
    // callers can catch CSmpEncode::EException or CSmpDecode::EException.
    throw static_cast<TException>(failure.exception);
}

} // namespace

// Stroke i gets id i+1 and root key 36 + i mod 90, so the 91st shape wraps back to key 36. Each
// stroke is seeded with seed×1000 + id; for example, seed 2 and stroke 3 give 2003. The stroke
// vector is cleared and resized to the shape count, so its order matches the map's stroke list.
void SynthesizeInstrument(const std::vector<SStrokeShape>& shapes, SInstrumentData& out, unsigned seed,
                          unsigned revision)
{
    // out.attributes must already point to an attribute object, since it is dereferenced without a
    // check.
    CAttributes& a = *out.attributes;
    a.AddCommon().SetName("Test", "Kit", "One", false);
    a.AddCommon().SetRevision(revision);
    SCategoryAttributes* category = a.AddCategory();
    category->mainCategory = Pexa::VektSmp::eCatPiano;
    category->subCategory = 1;
    SMapAttributes& map = a.AddMap();
    out.strokes.clear();
    out.strokes.resize(shapes.size());
    for (size_t i = 0; i < shapes.size(); ++i) {
        const int id = static_cast<int>(i) + 1;
        const int key = 36 + static_cast<int>(i % 90);
        map.AddZone(SMapAttributes::SZoneParams(static_cast<unsigned>(key)));
        map.AddStroke(SMapAttributes::SStrokeParams(id));
        SynthesizeStroke(shapes[i], id, key, seed * 1000u + static_cast<unsigned>(id), out.strokes[i]);
    }
}

// Sample attributes count positions in interleaved samples, not frames, so frame positions are
// multiplied by the channel count: a stereo shape with loopBeginFrame 100 gets loopBegin 200.
// loopEnd is always the sample count. A one-shot shape sets loopBegin equal to loopEnd, which
// gives an empty loop, and leaves looping disabled on the stroke.
void SynthesizeStroke(const SStrokeShape& shape, int id, int rootKey, unsigned seed, SStrokeData& out)
{
    SStrokeAttributes& sa = *out.attributes;
    sa.SetID(id);
    sa.SetRootKey(rootKey);
    sa.EnableLoop(shape.loopBeginFrame >= 0);
    CSmpStreamMemory& smp = *out.samples;
    const std::vector<int> v = MakeSamples(shape, seed);
    smp.Write(v.data(), static_cast<unsigned>(v.size()));
    SSmpAttributes attr;
    attr.sampleRate = 44100;
    attr.channelCnt = shape.channels;
    attr.srcBitDepth = 16;
    attr.secondStart = shape.secondStartFrame * shape.channels;
    attr.loopEnd = static_cast<int>(v.size());
    attr.loopBegin = shape.loopBeginFrame >= 0 ? shape.loopBeginFrame * shape.channels : attr.loopEnd;
    // srcPeak keeps the signed sample with the largest magnitude, taking the first one on ties:
    // {300, -500, 500} gives -500, and all-zero samples give 0.
    int peak = 0;
    for (int x : v)
        if (std::abs(x) > std::abs(peak))
            peak = x;
    attr.srcPeak = peak;
    smp.SetAttributes(attr);
}

// Starts from the multithreaded converter's default encode attributes and changes only the
// normalise mode. The encoded bytes collect in an in-memory stream and are copied into the
// returned vector after a successful result. Any other result throws according to the failure
// record.
std::vector<uint8_t> EncodeInstrument(const SInstrumentData& instrument, const SCodec& codec, int threads,
                                      int normalizeMode)
{
    SEncodeAttributes options = Util::CEncodeMultiThreaded::S_GetEncodeAttributes();
    options.normalizeMode = normalizeMode;
    CBinStreamMemory out;
    Util::SCodecFailure failure;
    if (Util::EncodeInstrument(codec, *instrument.attributes, instrument.GetStrokeIO(), out, options, &failure,
                               Runner(threads)) != Util::EResult::eSuccess)
        Rethrow<CSmpEncode::EException>(failure);
    const uint8_t* bytes = out.GetBuffer();
    return std::vector<uint8_t>(bytes, bytes + out.GetSize());
}

// *strokeStage is reset to false first, so it is defined on every path, including success and the
// probe case. It becomes true only when the failing step is the stroke step, just before the
// rethrow. The payload size is passed as an int.
void DecodeInstrument(const std::vector<uint8_t>& payload, const std::string& fileName, SInstrumentData& out,
                      int threads, bool* strokeStage)
{
    if (strokeStage)
        *strokeStage = false;
    Util::SCodecFailure failure;
    const Util::EResult result =
        Util::DecodeInstrument(payload.data(), static_cast<int>(payload.size()), wxString::FromUTF8(fileName.c_str()),
                               out, &failure, Runner(threads));
    // An unrecognised stream has the null codec, which decodes nothing.
    if (result == Util::EResult::eSuccess || failure.step == Util::SCodecFailure::EStep::eProbe)
        return;
    if (strokeStage)
        *strokeStage = failure.step == Util::SCodecFailure::EStep::eStroke;
    Rethrow<CSmpDecode::EException>(failure);
}

void WriteBinContainer(const std::string& path, const std::vector<uint8_t>& payload, uint32_t version,
                       uint32_t category)
{
    // The metadata sets the file type, version and category; every other field keeps its CMetaData
    // default. An empty payload skips Write entirely, and a failing Close is reported as a write
    // error.
    Brask::FileStream::CMetaData meta;
    meta.SetFileType(Brask::FileSystem::CFileType::s_kVSMP);
    meta.SetVersion(version);
    meta.SetCategory(category);
    Brask::FileStream::CBINFileOutputStream out(wxString::FromUTF8(path), meta);
    if (out.GetResult() != Brask::FileStream::eFileOK)
        throw std::runtime_error("cannot create " + path);
    if (!payload.empty())
        out.Write(payload.data(), payload.size());
    if (!out.Close())
        throw std::runtime_error("cannot write " + path);
}

void WriteInstrumentFile(const std::string& path, const SInstrumentData& instrument, const SCodec& codec)
{
    // Unlike EncodeInstrument, a failure here becomes a runtime_error carrying the core's result
    // text, not the codec's exception.
    const Util::EResult result =
        Util::WriteInstrument(wxString::FromUTF8(path), codec, *instrument.attributes, instrument.GetStrokeIO());
    if (result != Util::EResult::eSuccess)
        throw std::runtime_error("cannot write " + path + ": " + Util::GetEncodeResultText(result).utf8_string());
}

// The container is verified on open, so a check-value mismatch already fails here. The vector is
// sized to the payload length and filled in a loop because Read may deliver fewer bytes than
// asked; a read that returns zero before the end yields false. payload must not be null.
bool ReadBinPayload(const std::string& path, std::vector<uint8_t>* payload)
{
    Brask::FileStream::CMetaData meta;
    Brask::FileStream::CBINFileInputStream in(wxString::FromUTF8(path), meta, Brask::FileStream::eVerifyOnOpen);
    if (in.GetResult() != Brask::FileStream::eFileOK || !in.IsOk())
        return false;
    payload->assign(in.GetSize(), 0);
    size_t done = 0;
    while (done < payload->size()) {
        in.Read(payload->data() + done, payload->size() - done);
        if (in.LastRead() == 0)
            return false;
        done += in.LastRead();
    }
    return true;
}

bool DecodeInstrumentFile(const std::string& path, SInstrumentData& out, SCodec* codecOut)
{
    // out is reset first so that a failed read leaves nothing from an earlier call. The codec is
    // copied out even when reading fails.
    out = SInstrumentData();
    const Util::EResult result = Util::ReadInstrument(wxString::FromUTF8(path), out);
    if (codecOut)
        *codecOut = out.codec;
    return result == Util::EResult::eSuccess;
}

// Positions after the loop begin fold into the half-open loop [lb, le): with lb 100 and le 150,
// position 175 plays sample 100 + 75 % 50 = 125. An empty loop (le <= lb, as one-shot strokes
// have) turns folding off, and positions outside the stream play 0.
int PlayedSample(const CSmpStream& samples, int64_t p)
{
    const int64_t lb = samples.GetLoopBegin();
    const int64_t le = samples.GetLoopEnd();
    if (p > lb && le > lb)
        p = lb + (p - lb) % (le - lb);
    if (p < 0 || p >= static_cast<int64_t>(samples.GetLength()))
        return 0;
    return samples[static_cast<unsigned>(p)];
}

// The scan runs over b's length and reads a through PlayedSample, so a b longer than a is matched
// against a's looped playback, or against zeros past a one-shot end. Each of a's values is shifted
// with CSmpInput::S_Shift before comparing. The first mismatch ends the scan and is described in
// *message when message is not null.
bool SamePlayback(const CSmpStream& a, const CSmpStream& b, int shift, std::string* message)
{
    if (a.GetChannelCnt() != b.GetChannelCnt()) {
        if (message)
            *message = "channel counts differ";
        return false;
    }
    for (int64_t p = 0; p < static_cast<int64_t>(b.GetLength()); ++p) {
        const int expected = CSmpInput::S_Shift(PlayedSample(a, p), shift);
        const int got = b[static_cast<unsigned>(p)];
        if (got != expected) {
            if (message)
                *message =
                    "sample " + std::to_string(p) + ": " + std::to_string(got) + " != " + std::to_string(expected);
            return false;
        }
    }
    return true;
}

} // namespace VektoraTest
