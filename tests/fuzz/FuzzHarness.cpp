#include "FuzzHarness.h"

#include "Brask/Codec/Attributes.h"
#include "Brask/Codec/BinStream.h"
#include "Brask/Codec/CodecFactory.h"
#include "Brask/Codec/SmpStream.h"
#include "Brask/Codec/Util/InstrumentIO.h"
#include "Brask/FileStream/BINFileStream.h"
#include "Brask/FileStream/MetaData.h"
#include "Brask/FileStream/VektFileInput.h"
#include "Pexa/CRC.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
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

} // namespace VektoraFuzz
