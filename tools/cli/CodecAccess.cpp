/*
 * Gives the command line whole instruments on the disk. ReadInstrument loads a container's
 * payload, records its header and payload size, then decodes it into the caller's
 * SDecodedInstrument. WriteInstrumentFile and CheckConversion both encode with settings taken from
 * CTranscode's batch parameters (target codec, transcoding stamp, encoder attributes), so their
 * output matches what a conversion writes. Encode failures become "Encode error" texts; rejections
 * by a check, decode-back failures and stroke differences become "Verify error" texts, each
 * through the transcoder's shared error formatter.
 */
#include "cli/CodecAccess.h"

#include <memory>

#include <wx/filename.h>

#include "Brask/Codec/BinStream.h"
#include "Brask/Codec/Util/CodecResult.h"
#include "Brask/Codec/Util/VektFile.h"
#include "Brask/FileStream/BINFileStream.h"
#include "Brask/Transcode/Transcode.h"
#include "Brask/Transcode/Verifier.h"
#include "TranscodeController.h"

namespace VektoraCli {

namespace {

using Brask::Codec::Util::EResult;
using Brask::Transcode::GetTranscodeErrorText;
using Brask::Transcode::ITranscode;

// The container's header as the description keeps it.
void CopyHeader(const Brask::FileStream::CBINHeader& h, size_t payloadSize, SContainerHeader& header)
{
    header.headerVersion = h.headerVersion;
    // The whole fixed-size type field is copied, zero bytes included; the copy does not stop at a
    // terminator.
    header.type.assign(h.type, sizeof h.type);
    header.version = h.version;
    header.bank = h.bank;
    header.entry = h.entry;
    header.category = h.category;
    header.payloadSize = payloadSize;
}

// Wraps the encoder's result text in the conversion's "Encode error" form.
wxString EncodeErrorText(EResult result)
{
    return GetTranscodeErrorText(ITranscode::EResult::eEncodeError, Brask::Codec::Util::GetEncodeResultText(result));
}

// Wraps a check's reason in the conversion's "Verify error" form.
wxString VerifyErrorText(const wxString& reason)
{
    return GetTranscodeErrorText(ITranscode::EResult::eCheckFailed, reason);
}

} // namespace

Brask::Codec::SCodec ConversionTargetCodec()
{
    return CTranscode::S_GetBatchParameters().targetCodec;
}

void StampAsConverted(Brask::Codec::CAttributes& attributes)
{
    attributes.AddCommon().SetTranscodeInfo(CTranscode::S_GetBatchParameters().transcodeInfo);
}

bool ReadInstrument(const wxString& path, SDecodedInstrument& out, wxString& error)
{
    out.path = path;
    Brask::FileStream::CBINHeader header;
    // A null payload means the file could not be loaded, so it is reported as unopenable without
    // trying to decode.
    const std::unique_ptr<Brask::Codec::CBinStreamMemory> payload = Brask::Codec::Util::LoadVektFile(path, &header);
    if (!payload) {
        error = Brask::Codec::Util::GetDecodeResultText(EResult::eCannotOpen);
        return false;
    }
    // The payload's size is recorded before decoding, so the header is filled even when decoding
    // then fails.
    CopyHeader(header, static_cast<size_t>(payload->GetSize()), out.container);
    // The name handed to the decoder is the file name without its folder and extension.
    const EResult result = Brask::Codec::Util::DecodeInstrument(*payload, wxFileName(path).GetName(), out);
    if (result != EResult::eSuccess) {
        error = Brask::Codec::Util::GetDecodeResultText(result);
        return false;
    }
    return true;
}

std::vector<StrokeRef> GetStrokeRefs(const Brask::Codec::Util::SInstrument& instrument)
{
    std::vector<StrokeRef> refs;
    // One reference per stroke, in the instrument's stroke order; the pointers stay valid only
    // while the instrument lives.
    refs.reserve(instrument.strokes.size());
    for (const Brask::Codec::Util::SStroke& s : instrument.strokes)
        refs.emplace_back(s.attributes.get(), s.samples.get());
    return refs;
}

wxString WriteInstrumentFile(const wxString& path, const Brask::Codec::SCodec& codec,
                             const Brask::Codec::CAttributes& attributes, const std::vector<StrokeRef>& strokes,
                             const CWrittenCheck& check)
{
    using namespace Brask::Codec;
    // The encoder only reads the strokes it is given.
    Util::CStrokeIOVector records;
    records.reserve(strokes.size());
    for (const StrokeRef& s : strokes) {
        records.push_back(std::make_unique<Util::CStrokeIO>(const_cast<SStrokeAttributes*>(s.first),
                                                            const_cast<CSmpStream*>(s.second), false));
    }
    wxString rejection;
    const EResult result = Util::WriteInstrument(
        path, codec, attributes, records, Util::CEncodeMultiThreaded::S_GetEncodeAttributes(), check, &rejection);
    if (result == EResult::eSuccess)
        return wxString();
    // A rejected result means the check refused the complete file, so its reason is reported as a
    // verify error; every other failure is the encoder's.
    return result == EResult::eResultRejected ? VerifyErrorText(rejection) : EncodeErrorText(result);
}

wxString VerifyWritten(const Brask::FileSystem::CPartFile& file, const std::vector<uint8_t>& bytes,
                       const Brask::Codec::Util::SInstrument& intended)
{
    const Brask::Codec::Util::CStrokeIOVector strokes = intended.GetStrokeIO();
    const Brask::Transcode::SWrittenResult result{
        file.GetTargetPath(), file.GetTargetPath(), file, bytes, *intended.attributes, strokes};
    return Brask::Transcode::VerifyResult(result);
}

wxString CheckConversion(Brask::Codec::Util::SInstrument& source)
{
    using namespace Brask::Codec;
    // The caller's source is changed here: it gets the same stamp a real conversion writes before
    // it is encoded.
    StampAsConverted(*source.attributes);
    const Util::CStrokeIOVector strokes = source.GetStrokeIO();
    CBinStreamMemory payload;
    const EResult encoded = Util::EncodeInstrument(ConversionTargetCodec(), *source.attributes, strokes, payload);
    if (encoded != EResult::eSuccess)
        return EncodeErrorText(encoded);
    // Flushed so that the decoder reads back the complete encoded payload.
    payload.Flush();
    // What the verifier would read back from the result's container.
    Util::SInstrument result;
    // There is no file here, so an empty name is passed to the decoder.
    const EResult decoded = Util::DecodeInstrument(payload, wxString(), result);
    if (decoded != EResult::eSuccess)
        return VerifyErrorText(Util::GetDecodeResultText(decoded));
    // An empty difference means every decoded stroke matched its source.
    const wxString difference = Brask::Transcode::CompareStrokes(strokes, result.GetStrokeIO());
    return difference.empty() ? wxString() : VerifyErrorText(difference);
}

} // namespace VektoraCli
