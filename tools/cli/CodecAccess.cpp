#include "cli/CodecAccess.h"

#include "Brask/Transcode/Transcode.h"
#include "TranscodeController.h"
#include "cli/InstrumentReader.h"
#include "cli/InstrumentWriter.h"
#include "cli/Verifier.h"

namespace VektoraCli {

using Brask::Transcode::GetTranscodeErrorText;
using Brask::Transcode::ITranscode;

namespace {

const char* const kVerifyPrefix = "Verify error: ";

} // namespace

std::mutex& CodecStateLock()
{
    static std::mutex lock;
    return lock;
}

Brask::Codec::SCodec ConversionTargetCodec()
{
    return CTranscode::S_GetBatchParameters().targetCodec;
}

void StampAsConverted(Brask::Codec::CAttributes& attributes)
{
    attributes.AddCommon().SetTranscodeInfo(CTranscode::S_GetBatchParameters().transcodeInfo);
}

wxString DecodeInstrumentFile(const wxString& path, SDecodedInstrument& out)
{
    wxString error;
    bool ok;
    {
        std::lock_guard<std::mutex> hold(CodecStateLock());
        ok = ReadInstrument(path, out, error);
    }
    return ok ? wxString() : GetTranscodeErrorText(ITranscode::EResult::eDecodeError, error);
}

wxString EncodeInstrumentFile(const wxString& path, const Brask::Codec::SCodec& codec,
                              const Brask::Codec::CAttributes& attributes, const std::vector<StrokeRef>& strokes)
{
    wxString error;
    {
        std::lock_guard<std::mutex> hold(CodecStateLock());
        error = WriteInstrumentFile(path, codec, attributes, strokes);
    }
    return error.empty() ? wxString() : GetTranscodeErrorText(ITranscode::EResult::eEncodeError, error);
}

wxString VerifyWritten(const SDecodedInstrument& intended, const wxString& written)
{
    SDecodedInstrument result;
    wxString error;
    {
        std::lock_guard<std::mutex> hold(CodecStateLock());
        if (!ReadInstrument(written, result, error))
            return kVerifyPrefix + error;
    }
    const wxString difference = CompareInstruments(intended, result);
    return difference.empty() ? wxString() : kVerifyPrefix + difference;
}

} // namespace VektoraCli
