#include "FuzzHarness.h"

#include "Brask/Codec/Attributes.h"
#include "Brask/Codec/BinStream.h"
#include "Brask/Codec/CodecFactory.h"
#include "Brask/Codec/DecodeLegacy.h"
#include "Brask/Codec/SmpStream.h"
#include "Brask/Codec/Util/InstrumentIO.h"
#include "Brask/Codec/VQ1/VQ1Sections.h"
#include "Brask/FileStream/BINFileStream.h"
#include "Brask/FileStream/MetaData.h"
#include "Brask/FileStream/VSPFileStream.h"
#include "Brask/FileStream/VektFileInput.h"
#include "Brask/Transcode/StrokeCompare.h"
#include "Brask/Transcode/Verifier.h"
#include "Pexa/CRC.h"

#include <wx/mstream.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <unordered_map>
#include <vector>

#include <unistd.h>

using namespace Brask::Codec;
using namespace Brask::FileStream;

namespace VektoraFuzz {

namespace {

void DefaultFailure(const std::string& what)
{
    std::fprintf(stderr, "fuzz harness: %s\n", what.c_str());
    std::abort();
}

FailureHook g_failure = &DefaultFailure;

void Failure(const std::string& what)
{
    g_failure(what);
}

// The conversion's stamp: what the transcoder writes into every result.
const STranscodeInfo kTranscodeInfo(1, 58);

// Swallows the codec's own refusals; anything else the codec throws breaks an
// invariant.
bool Refused(Util::EResult result, const Util::SCodecFailure& failure, const char* what)
{
    if (result == Util::EResult::eSuccess)
        return false;
    if (failure.foreign)
        Failure(std::string(what) + " threw an exception of another kind than the codec's");
    return true;
}

// Decodes a payload as the decode driver does (the core's instrument reader:
// probe, decoder from the factory, the descriptive sections, a map that lists
// no stroke twice, every stroke through a view of its own, the end). False on
// any refusal.
bool Decode(const CBinStreamMemory& input, const wxString& fileName, Util::SInstrument& instrument)
{
    Util::SCodecFailure failure;
    const Util::EResult result = Util::DecodeInstrument(input, fileName, instrument, &failure);
    return !Refused(result, failure, "the decoder");
}

// Encodes decoded strokes to format 3, Sharc, as the encode driver does. False
// when the encoder refuses.
bool Encode(const Util::SInstrument& instrument, CBinStreamMemory& output)
{
    Util::SCodecFailure failure;
    const Util::EResult result = Util::EncodeInstrument(SCodec(Pexa::VektSmp::kFormat3, Pexa::VektSmp::kMetricSharc),
                                                        *instrument.attributes, instrument.GetStrokeIO(), output,
                                                        Util::CEncodeMultiThreaded::S_GetEncodeAttributes(), &failure);
    return !Refused(result, failure, "the encoder");
}

} // namespace

void SetFailureHook(FailureHook hook)
{
    g_failure = hook ? hook : &DefaultFailure;
}

EOutcome RunDecodeHarness(const uint8_t* data, size_t size)
{
    if (size > 0x7FFFFFFF)
        return EOutcome::eUnrecognised; // more than a memory stream addresses
    CBinStreamMemory input;
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size == 0 ? 1 : size]);
    if (size > 0)
        std::memcpy(bytes.get(), data, size);
    input.Assign(std::move(bytes), static_cast<unsigned>(size));
    if (ProbeCodec(input).GetFormat() == Pexa::VektSmp::kFormatNone)
        return EOutcome::eUnrecognised;

    // A name with a revision: format 1 takes names and revisions from it.
    Util::SInstrument decoded;
    if (!Decode(input, "Fuzz_Input 1.5", decoded))
        return EOutcome::eRefused;

    decoded.attributes->AddCommon().SetTranscodeInfo(kTranscodeInfo);
    CBinStreamMemory output;
    if (!Encode(decoded, output))
        return EOutcome::eDecoded;

    // What the conversion wrote must read back: as format 3, Sharc, with every
    // stroke of the source.
    output.Flush();
    const SCodec written = ProbeCodec(output);
    if (written != SCodec(Pexa::VektSmp::kFormat3, Pexa::VektSmp::kMetricSharc))
        Failure("the converted stream does not probe as format 3, Sharc");
    Util::SInstrument reread;
    if (!Decode(output, "Fuzz_Input 1.5", reread))
        Failure("the converted stream does not decode");
    if (reread.strokes.size() != decoded.strokes.size())
        Failure("the converted stream has another number of strokes");
    return EOutcome::eConverted;
}

// ---------------------------------------------------------------------------
// Containers

namespace {

// One temporary file per process; it is removed after every run.
const std::string& TempPath()
{
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("vektora-fuzz-" + std::to_string(::getpid()) + ".vsmp")).string();
    return path;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        Failure("cannot create the temporary file " + path);
    if (size > 0 && std::fwrite(data, 1, size, file) != size)
        Failure("cannot write the temporary file " + path);
    std::fclose(file);
}

// Reads a stream to its end in pieces of changing size; returns the bytes read.
// A stream can never give more than the file holds.
uint64_t ReadToEnd(wxInputStream& stream, size_t fileSize)
{
    constexpr size_t kLargest = 4096;
    std::vector<uint8_t> buffer(kLargest);
    uint64_t total = 0;
    size_t piece = 1;
    for (;;) {
        stream.Read(buffer.data(), piece);
        const size_t got = stream.LastRead();
        if (got > piece)
            Failure("a read returned more bytes than asked for");
        if (got == 0)
            break;
        total += got;
        if (total > fileSize)
            Failure("a stream gave more bytes than its file holds");
        piece = piece >= kLargest ? 7 : std::min(piece * 3 + 1, kLargest);
    }
    return total;
}

void ExerciseBIN(const std::string& path, size_t fileSize, EVerify verify)
{
    CMetaData metaData;
    CBINFileInputStream stream(path, metaData, verify);
    if (stream.GetResult() != eFileOK)
        return;
    const size_t payload = stream.GetSize();
    if (payload > fileSize)
        Failure("a BIN payload larger than its file");
    const uint64_t read = ReadToEnd(stream, fileSize);
    if (read != payload)
        Failure("the BIN payload read differs from its size");
    // Positions inside and outside the payload, then the checks.
    const wxFileOffset positions[] = {0, static_cast<wxFileOffset>(payload) / 2, static_cast<wxFileOffset>(payload), -1,
                                      static_cast<wxFileOffset>(payload) + 1000};
    for (const wxFileOffset position : positions) {
        const wxFileOffset at = stream.SeekI(position);
        if (at != wxInvalidOffset && (at < 0 || static_cast<size_t>(at) >= std::max<size_t>(payload, 1)))
            Failure("a BIN seek landed outside the payload");
        uint8_t byte[16];
        stream.Read(byte, sizeof byte);
    }
    stream.SeekI(-3, wxFromEnd);
    stream.SeekI(2, wxFromCurrent);
    metaData.GetCRC();
    stream.VerifyCRC();
    stream.CalcBinCRC();
}

// What the decode driver does with a file: the payload of a checked container.
void ExercisePipelineInput(const std::string& path, size_t fileSize)
{
    Util::CBinInputVektFile file(path);
    if (!file.IsOpened())
        return;
    const size_t size = file.GetSize();
    if (size > fileSize)
        Failure("a checked payload larger than its file");
    std::vector<uint8_t> buffer(size + 1);
    if (!file.Get(buffer.data(), size))
        Failure("a checked payload that cannot be read to its size");
    if (file.Get(buffer.data(), 1))
        Failure("a checked payload that reads past its size");
}

void ExerciseProbe(const std::string& path, size_t fileSize, EVerify verify)
{
    CMetaData metaData;
    std::unique_ptr<CVektFileInputStreamBase> stream;
    CVektFileInput input(path);
    input.CreateStream(stream, metaData, IConvert::GetDefault(), verify);
    if (!stream)
        return;
    if (stream->GetResult() == eFileOK) {
        ReadToEnd(*stream, fileSize);
        metaData.GetCRC();
    }
}

// The file with valid check values, so that the checked paths see the rest of
// the damage: the footer CRC-16 of header version 0, the payload CRC of 1.
std::vector<uint8_t> WithValidChecks(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> file(data, data + size);
    if (size <= CBINHeader::kSizeV1 || std::memcmp(data, "QBIN", 4) != 0)
        return {};
    const uint32_t headerVersion = data[4] | (data[5] << 8) | (data[6] << 16) | (uint32_t(data[7]) << 24);
    if (headerVersion == 0) {
        const uint16_t crc = Pexa::CRC::CCRC16(file.data(), static_cast<unsigned>(size - 2)).Get();
        file[size - 2] = static_cast<uint8_t>(crc);
        file[size - 1] = static_cast<uint8_t>(crc >> 8);
    } else if (headerVersion == 1) {
        const uint32_t crc =
            Pexa::CRC::CCRC32X(file.data() + CBINHeader::kSizeV1, static_cast<unsigned>(size - CBINHeader::kSizeV1))
                .Get();
        for (int i = 0; i < 4; ++i)
            file[24 + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
    } else {
        return {};
    }
    return file;
}

} // namespace

EOutcome RunContainerHarness(const uint8_t* data, size_t size)
{
    const std::string& path = TempPath();
    WriteFile(path, data, size);
    EOutcome outcome = EOutcome::eUnrecognised;
    {
        CMetaData metaData;
        CBINFileInputStream stream(path, metaData, eVerifyNone);
        if (stream.GetResult() == eFileOK)
            outcome = EOutcome::eOpened;
        else if (stream.GetResult() != eFileBadMagic)
            outcome = EOutcome::eRefused;
    }
    ExerciseBIN(path, size, eVerifyOnOpen);
    ExerciseBIN(path, size, eVerifyNone);
    ExercisePipelineInput(path, size);
    ExerciseProbe(path, size, eVerifyOnOpen);
    ExerciseProbe(path, size, eVerifyNone);

    const std::vector<uint8_t> fixed = WithValidChecks(data, size);
    if (!fixed.empty()) {
        WriteFile(path, fixed.data(), fixed.size());
        ExerciseBIN(path, size, eVerifyOnOpen);
        ExercisePipelineInput(path, size);
        ExerciseProbe(path, size, eVerifyOnOpen);
    }
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return outcome;
}

// ---------------------------------------------------------------------------
// VSP packs

namespace {

// The header readers and static tests leave the stream where it was.
void ExerciseVSPStatics(const uint8_t* data, size_t size)
{
    wxMemoryInputStream stream(data, size);
    uint8_t skip[3];
    stream.Read(skip, std::min<size_t>(size, sizeof skip)); // a position other than 0
    const wxFileOffset at = stream.TellI();
    const auto unmoved = [&](const char* what) {
        if (stream.TellI() != at)
            Failure(std::string(what) + " moved the stream");
    };
    SVSPHeader header;
    if (ReadVSPHeader(stream, header)) {
        const int verified = VerifyVSPHeader(header);
        if (verified != 0 && verified != 7 && verified != 8)
            Failure("the pack header test gave a result outside 0, 7, 8");
    }
    unmoved("reading the pack header");
    SMapHeader map;
    if (ReadMapHeader(stream, map))
        IsMapTypeAccepted(map.mapType);
    unmoved("reading the map header");
    CVSPFileInputStream::S_IsVSP(stream);
    unmoved("the pack test");
    int mainType = 0;
    CVSPFileInputStream::S_GetMainType(stream, mainType);
    unmoved("reading the main type");
    unsigned version = 0;
    CVSPFileInputStream::S_GetVersion(stream, version);
    unmoved("reading the content version");
}

void ExerciseVSPStream(const std::string& path, size_t fileSize, EVerify verify)
{
    CMetaData metaData;
    CVSPFileInputStream stream(path, metaData, verify);
    if (stream.GetResult() != eFileOK)
        return;
    const uint64_t read = ReadToEnd(stream, fileSize);
    if (read != fileSize)
        Failure("an open pack reads another number of bytes than its file holds");
    stream.SeekI(0);
    stream.PopulateMetaData();
    stream.VerifyChecksum(0);
    metaData.GetCRC();
}

} // namespace

EOutcome RunVSPHarness(const uint8_t* data, size_t size)
{
    ExerciseVSPStatics(data, size);

    const std::string& path = TempPath();
    WriteFile(path, data, size);
    EOutcome outcome = EOutcome::eUnrecognised;
    {
        CMetaData metaData;
        CVSPFileInputStream stream(path, metaData, eVerifyNone);
        if (stream.GetResult() == eFileOK)
            outcome = EOutcome::eOpened;
        else if (size >= SVSPHeader::kSize && std::memcmp(data, "QVSP", 4) == 0)
            outcome = EOutcome::eRefused;
    }
    ExerciseVSPStream(path, size, eVerifyOnOpen);
    ExerciseVSPStream(path, size, eVerifyNone);
    // With a checksum that matches, so that the checked open reaches the headers.
    if (size >= SVSPHeader::kSize) {
        std::vector<uint8_t> fixed(data, data + size);
        uint32_t sum = 0;
        for (size_t i = SVSPHeader::kSize; i < size; ++i)
            sum += fixed[i];
        for (int i = 0; i < 4; ++i)
            fixed[6 + static_cast<size_t>(i)] = static_cast<uint8_t>(sum >> (24 - 8 * i));
        WriteFile(path, fixed.data(), fixed.size());
        ExerciseVSPStream(path, size, eVerifyOnOpen);
        ExercisePipelineInput(path, size);
        ExerciseProbe(path, size, eVerifyOnOpen);
    }
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return outcome;
}

// ---------------------------------------------------------------------------
// Section readers, one at a time

namespace {

using namespace Brask::Codec::VQ1;

const SCodec kSectionCodecs[] = {
    SCodec(Pexa::VektSmp::kFormat1, Pexa::VektSmp::kMetricFreescale),
    SCodec(Pexa::VektSmp::kFormat2, Pexa::VektSmp::kMetricFreescale),
    SCodec(Pexa::VektSmp::kFormat3, Pexa::VektSmp::kMetricSharc),
    SCodec(Pexa::VektSmp::kFormat3, Pexa::VektSmp::kMetricFreescale),
};

enum ESectionReader : unsigned {
    kReadHead,
    kReadCommon,
    kReadMap,
    kReadStroke,
    kReadCategory,
    kReadProgram,
    kReadPreset,
    kReadMeta,
    kWalkHeaders,
    kSectionReaderCnt,
};

// Walks every header; each step must move forward.
ESectionResult WalkHeaders(const SCodec& codec, const CBinStream& stream)
{
    CSectionIterator it(codec.format, stream);
    uint32_t last = it.Tell();
    while (it.Next()) {
        if (it.Tell() <= last)
            Failure("a step of the header walk did not move forward");
        last = it.Tell();
    }
    return kSectionOk;
}

ESectionResult ReadOneSection(unsigned reader, const SCodec& codec, unsigned strokeId, const CBinStream& stream,
                              CAttributes& attributes)
{
    const SMetric& metric = GetEncodeMetric(codec);
    switch (reader) {
    case kReadHead: return CSectionVSMP(&attributes).Read(codec, metric, stream);
    case kReadCommon: {
        SDecodeAttributes decodeAttributes;
        decodeAttributes.fileName = "Fuzz_Input 1.5";
        return CSectionCommon(decodeAttributes, &attributes).Read(codec, metric, stream);
    }
    case kReadMap: return CSectionMap(&attributes).Read(codec, metric, stream);
    case kReadStroke: {
        SStrokeAttributes stroke;
        SSmpAttributes samples;
        SAuxStrokeInfo aux;
        const ESectionResult result = CSectionStroke(strokeId, &stroke, &samples, &aux).Read(codec, metric, stream);
        if (result == kSectionOk && stream.Tell() > static_cast<uint32_t>(stream.GetSize()))
            Failure("a stroke section read left the stream past its end");
        return result;
    }
    case kReadCategory: return CSectionCategory(&attributes).Read(codec, metric, stream);
    case kReadProgram: return CSectionProgram(&attributes).Read(codec, metric, stream);
    case kReadPreset: return CSectionPreset(&attributes).Read(codec, metric, stream);
    case kReadMeta: return CSectionMeta(&attributes).Read(codec, metric, stream);
    default: return WalkHeaders(codec, stream);
    }
}

} // namespace

EOutcome RunSectionHarness(const uint8_t* data, size_t size)
{
    constexpr size_t kPrefix = 6; // reader, codec, stroke id
    if (size < kPrefix || size - kPrefix > 0x7FFFFFFF)
        return EOutcome::eUnrecognised;
    const unsigned reader = data[0] % kSectionReaderCnt;
    const SCodec& codec = kSectionCodecs[data[1] % (sizeof kSectionCodecs / sizeof kSectionCodecs[0])];
    const unsigned strokeId = (static_cast<unsigned>(data[2]) << 24) | (static_cast<unsigned>(data[3]) << 16) |
        (static_cast<unsigned>(data[4]) << 8) | data[5];

    CBinStreamMemory stream;
    const size_t length = size - kPrefix;
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[length == 0 ? 1 : length]);
    if (length > 0)
        std::memcpy(bytes.get(), data + kPrefix, length);
    stream.Assign(std::move(bytes), static_cast<unsigned>(length));

    // The legacy readers report map entries and root keys to the resolver of
    // the decode in progress: this run's own.
    std::unique_ptr<CDecodeLegacy> legacy;
    CDecodeLegacy::CBinding binding(legacy);
    if (codec.format != Pexa::VektSmp::kFormat3)
        CDecodeLegacy::S_Create(codec);

    CAttributes attributes;
    ESectionResult result;
    try {
        result = ReadOneSection(reader, codec, strokeId, stream, attributes);
    } catch (CSmpDecode::EException) {
        return EOutcome::eRefused;
    }
    if (legacy)
        legacy->Resolve(&attributes);
    return result == kSectionOk ? EOutcome::eRead : EOutcome::eRefused;
}

// ---------------------------------------------------------------------------
// Legacy zone resolution

namespace {

// What the resolver should hold: one entry per map entry since the last reset.
struct SPendingZone {
    unsigned strokeId;
    int noteExtend;
    Pexa::VektSmp::EZoneMode zoneMode;
    unsigned rootKey;
};

// The resolved zones written as a format-3 map section and read back: the
// same zones, each with its one stroke.
void CheckFormat3Map(const CAttributes& resolved)
{
    const SCodec codec(Pexa::VektSmp::kFormat3, Pexa::VektSmp::kMetricSharc);
    const SMetric& metric = GetEncodeMetric(codec);
    CBinStreamMemory stream;
    CSectionVSMP(resolved).Write(codec, metric, &stream);
    CSectionMap(resolved).Write(codec, metric, &stream);
    stream.Flush();
    CAttributes reread;
    if (CSectionMap(&reread).Read(codec, metric, stream) != kSectionOk)
        Failure("a written format-3 map section does not read back");
    const auto& zones = resolved.GetMap().GetZoneList();
    const auto& again = reread.GetMap().GetZoneList();
    if (again.size() != zones.size())
        Failure("the format-3 map section holds another number of zones");
    for (size_t z = 0; z < zones.size() && z < again.size(); ++z) {
        if (again[z].GetRootKey() != (zones[z].GetRootKey() & 255u) ||
            again[z].GetNoteExtend() != (zones[z].GetNoteExtend() & 255) ||
            again[z].GetZoneMode() != (zones[z].GetZoneMode() & 255u) || again[z].GetStrokeCnt() != 1)
            Failure("a zone changed through the format-3 map section");
    }
    if (reread.GetMap().GetStrokeList().size() != resolved.GetMap().GetStrokeList().size())
        Failure("the format-3 map section holds another number of strokes");
}

} // namespace

EOutcome RunLegacyZoneHarness(const uint8_t* data, size_t size)
{
    if (size == 0)
        return EOutcome::eUnrecognised;
    const SCodec codec = (data[0] & 1) != 0 ? SCodec(Pexa::VektSmp::kFormat2, Pexa::VektSmp::kMetricFreescale)
                                            : SCodec(Pexa::VektSmp::kFormat1, Pexa::VektSmp::kMetricFreescale);
    std::unique_ptr<CDecodeLegacy> slot;
    CDecodeLegacy::CBinding binding(slot);
    CDecodeLegacy* legacy = CDecodeLegacy::S_Create(codec);

    CAttributes attributes;
    SMapAttributes& map = attributes.AddMap();
    std::vector<SPendingZone> expected;
    std::unordered_map<unsigned, size_t> firstOfId; // position of each id's first entry in expected
    bool wasReset = false;
    size_t i = 1;
    const auto next = [&]() -> unsigned { return i < size ? data[i++] : 0u; };
    while (i < size) {
        switch (next() % 5) {
        case 0: legacy->SetAllocMode(static_cast<Pexa::VektSmp::EAllocatorMode>(next())); break;
        case 1: { // a format-1 map entry: the zone mode from the allocator mode
            const unsigned id = next();
            const int noteExtend = static_cast<int>(next());
            legacy->Add(id, noteExtend);
            firstOfId.emplace(id, expected.size());
            expected.push_back({id, noteExtend, legacy->GetZoneMode(), 0});
            map.AddStroke(SMapAttributes::SStrokeParams(static_cast<int>(id)));
            break;
        }
        case 2: { // a format-2 map entry with its own zone mode
            const unsigned id = next();
            const int noteExtend = static_cast<int>(next());
            const auto mode = static_cast<Pexa::VektSmp::EZoneMode>(next() % 3);
            legacy->Add(id, noteExtend, mode);
            firstOfId.emplace(id, expected.size());
            expected.push_back({id, noteExtend, mode, 0});
            map.AddStroke(SMapAttributes::SStrokeParams(static_cast<int>(id)));
            break;
        }
        case 3: { // a stroke section's root key: the first pending zone of the id
            const unsigned id = next();
            const unsigned key = next();
            legacy->SetRootKey(id, static_cast<int>(key));
            const auto first = firstOfId.find(id);
            if (first != firstOfId.end())
                expected[first->second].rootKey = key;
            break;
        }
        default:
            legacy->Reset();
            expected.clear();
            firstOfId.clear();
            wasReset = true;
            break;
        }
    }

    if (legacy->GetPendingCnt() != expected.size())
        Failure("the resolver holds another number of pending zones");
    legacy->Resolve(&attributes);
    const auto& zones = attributes.GetMap().GetZoneList();
    if (zones.size() != expected.size())
        Failure("the resolved map has another number of zones than map entries");
    for (size_t z = 0; z < zones.size() && z < expected.size(); ++z) {
        const SPendingZone& e = expected[z];
        if (zones[z].GetRootKey() != e.rootKey || zones[z].GetNoteExtend() != e.noteExtend ||
            zones[z].GetZoneMode() != e.zoneMode || zones[z].GetStrokeCnt() != 1)
            Failure("a resolved zone differs from its map entry");
    }
    // Stroke n (from 1) lies in zone n: the first, the middle and the last
    // (each look-up walks the zones).
    for (const size_t z : {size_t{0}, zones.size() / 2, zones.size() - 1}) {
        if (z < zones.size() && &CDecodeLegacy::GetZone(attributes.GetMap(), static_cast<int>(z + 1)) != &zones[z])
            Failure("the zone of a stroke is not the one of its position");
    }
    CDecodeLegacy::GetAllocMode(attributes.GetMap());
    // The encoder takes at most 255 zones; the map section carries them.
    if (!wasReset && zones.size() <= CSectionMap::kMaxZones)
        CheckFormat3Map(attributes);
    return EOutcome::eRead;
}

// ---------------------------------------------------------------------------
// Decode, encode to format 3, decode again, compare

namespace {

// The boundaries of every stroke, for the report of a difference.
std::string DescribeStrokes(const Util::SInstrument& instrument)
{
    std::string text;
    for (const Util::SStroke& stroke : instrument.strokes) {
        const SSmpAttributes& a = stroke.samples->GetAttributes();
        char line[200];
        std::snprintf(line, sizeof line,
                      "\n  id %d: %u samples, %d channel(s), loop %s %d..%d, second start %d, peak %d, depth %d",
                      stroke.attributes->GetID(), stroke.samples->GetLength(), a.channelCnt,
                      stroke.attributes->IsLoop() ? "on" : "off", a.loopBegin, a.loopEnd, a.secondStart, a.srcPeak,
                      a.srcBitDepth);
        text += line;
    }
    return text;
}

// The sample a stroke plays at timeline position p, as a player plays it: its
// samples up to the loop end, then the loop [loop begin, loop end) over and
// over (nothing more when the loop has no length); silence where the stream
// holds no sample (before 0, or a damaged boundary past its length).
int Played(const CSmpStream& samples, int64_t p)
{
    const int64_t begin = samples.GetLoopBegin();
    const int64_t end = samples.GetLoopEnd();
    if (p >= end) {
        if (end <= begin)
            return 0;
        p = begin + (p - begin) % (end - begin);
    }
    if (p < 0 || p >= static_cast<int64_t>(samples.GetLength()))
        return 0;
    return samples[static_cast<unsigned>(p)];
}

// The damage of a decoded source stroke for which the verification may refuse
// its result, or null when the result must play the stroke:
// - a stereo stroke of an odd number of samples, or a loop end (in a looped
//   stroke a loop begin too) inside a frame: the result keeps it, and a
//   result's boundaries must fall on whole frames;
// - a looped stroke whose loop has no length (its begin at or after its end):
//   the encoder refuses it, and so does the comparison;
// - samples past the loop end unlike the loop's wrap as the stroke plays it,
//   positions before the first sample (a negative loop begin) being silence:
//   the encoder reads the stream on past the loop end, and where it codes the
//   loop more than once (a short loop) or from a later start, the result plays
//   those samples where the source wraps.
// Neither a negative loop begin whose wrap the samples follow nor a loop end
// at or past the stroke's length is damage: the result plays the same (the
// missing samples are silence in the source and the result alike). A
// one-shot's loop points only give the end loop that its samples past the end
// must follow; they may lie in any order.
const char* SourceDamage(const SStrokeAttributes& attributes, const CSmpStream& samples)
{
    const int channels = samples.GetChannelCnt();
    if (channels > 1 &&
        (samples.GetLength() % static_cast<unsigned>(channels) != 0 || samples.GetLoopEnd() % channels != 0 ||
         (attributes.IsLoop() && samples.GetLoopBegin() % channels != 0)))
        return "cut inside a frame";
    if (attributes.IsLoop() && samples.GetLoopEnd() <= samples.GetLoopBegin())
        return "a loop of no length";
    const int64_t length = samples.GetLength();
    for (int64_t p = std::max(samples.GetLoopEnd(), 0); p < length; ++p) {
        if (samples[static_cast<unsigned>(p)] != Played(samples, p))
            return "samples past the loop end unlike the loop's wrap";
    }
    return nullptr;
}

// Whether a result plays its source's samples, judged here sample by sample
// rather than by the verification: with the loop flag and channel count of the
// source, each value the source's shifted by one of the shifts the encoder may
// apply; a one-shot up to the result's end, which is not before the source's;
// a loop up to the later end and then one more pass of the longer loop (both
// repeat from there on, so that pass covers every later one when the result's
// loop is a whole number of the source's, as the verification demands).
bool PlaysSource(const SStrokeAttributes& srcAttr, const CSmpStream& src, const SStrokeAttributes& resAttr,
                 const CSmpStream& res)
{
    if (resAttr.IsLoop() != srcAttr.IsLoop() || res.GetChannelCnt() != src.GetChannelCnt())
        return false;
    const auto loopLength = [](const CSmpStream& s) {
        return std::max<int64_t>(int64_t(s.GetLoopEnd()) - s.GetLoopBegin(), 0);
    };
    int64_t count = res.GetLoopEnd();
    if (srcAttr.IsLoop())
        count = std::max(src.GetLoopEnd(), res.GetLoopEnd()) + std::max(loopLength(src), loopLength(res));
    else if (res.GetLoopEnd() < src.GetLoopEnd())
        return false;
    for (const int shift : Brask::Transcode::CandidateShifts(src)) {
        int64_t p = 0;
        while (p < count && Played(res, p) == CSmpInput::S_Shift(Played(src, p), shift))
            ++p;
        if (p >= count)
            return true;
    }
    return false;
}

} // namespace

EOutcome RunRoundTripHarness(const uint8_t* data, size_t size)
{
    if (size > 0x7FFFFFFF)
        return EOutcome::eUnrecognised;
    CBinStreamMemory input;
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size == 0 ? 1 : size]);
    if (size > 0)
        std::memcpy(bytes.get(), data, size);
    input.Assign(std::move(bytes), static_cast<unsigned>(size));
    const Pexa::VektSmp::EFormat format = ProbeCodec(input).GetFormat();
    if (format != Pexa::VektSmp::kFormat1 && format != Pexa::VektSmp::kFormat2)
        return EOutcome::eUnrecognised;

    Util::SInstrument source;
    if (!Decode(input, "Fuzz_Input 1.5", source))
        return EOutcome::eRefused;
    return RunRoundTrip(source);
}

EOutcome RunRoundTrip(Util::SInstrument& source)
{
    source.attributes->AddCommon().SetTranscodeInfo(kTranscodeInfo);
    CBinStreamMemory output;
    if (!Encode(source, output))
        return EOutcome::eDecoded;
    output.Flush();
    Util::SInstrument result;
    if (!Decode(output, "Fuzz_Input 1.5", result))
        Failure("the format-3 result does not decode");
    // As the verification compares: a difference is a failure unless the
    // source stroke is damaged so that the verification may refuse it; and a
    // damaged stroke whose result the verification accepts must really play
    // the same.
    if (result.strokes.size() != source.strokes.size())
        Failure("the format-3 result has another number of strokes");
    bool rejected = false;
    for (size_t i = 0; i < source.strokes.size() && i < result.strokes.size(); ++i) {
        const Util::SStroke& s = source.strokes[i];
        const Util::SStroke& r = result.strokes[i];
        const wxString difference =
            Brask::Transcode::CompareStroke(*s.attributes, *s.samples, *r.attributes, *r.samples);
        const char* damage = SourceDamage(*s.attributes, *s.samples);
        if (difference.empty()) {
            if (damage && !PlaysSource(*s.attributes, *s.samples, *r.attributes, *r.samples))
                Failure("the verification accepts a result that does not play its source: stroke " +
                        std::to_string(i + 1) + " (" + damage + ")\nsource:" + DescribeStrokes(source) +
                        "\nresult:" + DescribeStrokes(result));
            continue;
        }
        if (damage) {
            rejected = true;
            continue;
        }
        Failure("the format-3 result differs from its source: " + std::string(difference.utf8_str()) +
                "\nsource:" + DescribeStrokes(source) + "\nresult:" + DescribeStrokes(result));
    }
    return rejected ? EOutcome::eRejected : EOutcome::eConverted;
}

const SHarness kHarnesses[6] = {
    {"decode", &RunDecodeHarness},    {"container", &RunContainerHarness}, {"vsp", &RunVSPHarness},
    {"sections", &RunSectionHarness}, {"zones", &RunLegacyZoneHarness},    {"roundtrip", &RunRoundTripHarness},
};

} // namespace VektoraFuzz
