/*
 * Runs one conversion as a chain of callbacks. TranscodeAsync starts the decode driver, and
 * OnDecodeCompleted asks the phase observer whether EncodeAsync starts now or later through
 * ContinueAsync. EncodeAsync stamps the transcode info and starts the encode driver, whose check
 * runs the output check and then the parameters' result check. OnEncodeCompleted turns the
 * driver's result into the one report to the client. Any failure leaves its reason in
 * m_errorDetail, which GetErrorText appends to the result's text.
 */
#include "Brask/Transcode/Transcode.h"

#include "Brask/Transcode/OutputCheck.h"

#include <cstring>

namespace Brask {
namespace Transcode {

using Codec::Util::CDecodeBundle;
using Codec::Util::CDecodeMultiThreaded;
using Codec::Util::CEncodeBundle;
using Codec::Util::CEncodeMultiThreaded;

const Codec::Util::SResultTable<ITranscode::EResult>& GetTranscodeResultTable()
{
    using EResult = ITranscode::EResult;
    static const Codec::Util::SResultTable<EResult> kTable{{
                                                               {EResult::eSuccess, "Success"},
                                                               {EResult::eFileError, "File error"},
                                                               {EResult::eDecodeError, "Decode error: "},
                                                               {EResult::eEncodeError, "Encode error: "},
                                                               {EResult::eBusy, "Busy"},
                                                               {EResult::eCheckFailed, "Verify error: "},
                                                           },
                                                           "Unknown error"};
    return kTable;
}

// Only decode, encode and verify errors take the detail: eEncodeError with "Encoding failed" gives
// "Encode error: Encoding failed", while eFileError stays "File error" whatever the detail.
wxString GetTranscodeErrorText(ITranscode::EResult result, const wxString& detail)
{
    wxString text = GetTranscodeResultTable().GetText(result);
    // These texts name what failed; the detail says why.
    if (result == ITranscode::EResult::eDecodeError || result == ITranscode::EResult::eEncodeError ||
        result == ITranscode::EResult::eCheckFailed)
        text += detail;
    return text;
}

CTranscode::CTranscode(const STranscodeAttributesFile& parameters, ITranscode& client)
    : m_parameters(parameters), m_client(client)
{
}

CTranscode::~CTranscode()
{
    // The drivers first: each ends its run and waits for the jobs that still
    // read the strokes and attributes.
    m_encoder.reset();
    m_decoder.reset();
    m_strokes.clear();
}

// The byte counts and compression are zeroed so that the details describe this run. The result is
// that of DecodeAsync: success means a report follows later.
ITranscode::EResult CTranscode::TranscodeAsync()
{
    m_details.consumedBytes = 0;
    m_details.producedBytes = 0;
    m_details.compression = 0.0;
    return DecodeAsync();
}

wxString CTranscode::GetErrorText(ITranscode::EResult result) const
{
    return GetTranscodeErrorText(result, m_errorDetail);
}

std::unique_ptr<CDecodeBundle> CTranscode::NewDecodeBundle()
{
    return std::make_unique<CDecodeBundle>(m_parameters.sourcePath, *this);
}

std::unique_ptr<CEncodeBundle> CTranscode::NewEncodeBundle()
{
    return std::make_unique<CEncodeBundle>(m_parameters.targetCodec, m_parameters.targetPath, *this, *this,
                                           GetBundleCheck());
}

CEncodeBundle::CCheck CTranscode::GetBundleCheck()
{
    // The lambda holds this, so the transcoder must outlive the encoder's check. The destructor
    // ensures that by resetting the encoder first.
    return [this](const FileSystem::CPartFile& file, const std::vector<uint8_t>& bytes) {
        // Once checked, the conversion never reads its source's audio again.
        const SWrittenResult result{
            m_parameters.sourcePath, m_parameters.targetPath, file, bytes, m_attributes, m_strokes, true};
        // Reset on each call so that OnEncodeCompleted can tell the output check's refusal from
        // the result check's.
        m_outputRejected = false;
        const wxString fault = CheckWrittenOutput(result);
        if (!fault.empty()) {
            m_outputRejected = true;
            return fault;
        }
        // Without a result check, a result that passes the output check is accepted.
        return m_parameters.check ? m_parameters.check(result) : wxString();
    };
}

wxString CTranscode::CheckWrittenOutput(const SWrittenResult& result)
{
    return CheckOutput(result);
}

wxString CTranscode::WithSystemError(const wxString& text) const
{
    // Only the encode driver carries a system error; before it exists, the text comes back
    // unchanged.
    const int error = m_encoder ? m_encoder->GetSystemError() : 0;
    if (error == 0)
        return text;
    return text + " (" + wxString::FromUTF8(std::strerror(error)) + ")";
}

ITranscode::EResult CTranscode::DecodeAsync()
{
    m_decoder = NewDecodeBundle();
    // A bundle factory that returns none is reported as a failed decode.
    if (!m_decoder) {
        m_errorDetail = CDecodeMultiThreaded::GetErrorText(Codec::Util::EResult::eFailed);
        return ITranscode::EResult::eDecodeError;
    }
    const Codec::Util::EResult result = m_decoder->DecodeAsync(&m_attributes, &m_strokes);
    // The source codec is taken even when the decode could not start.
    m_srcCodec = m_decoder->GetCodec();
    if (result == Codec::Util::EResult::eSuccess)
        return ITranscode::EResult::eSuccess;
    m_errorDetail = CDecodeMultiThreaded::GetErrorText(result);
    return ITranscode::EResult::eDecodeError;
}

ITranscode::EResult CTranscode::EncodeAsync()
{
    // Cleared so that a later ContinueAsync does not start a second encode.
    m_encodeWaiting = false;
    // The stamp goes into the attributes before the encoder is made and reads them.
    m_attributes.AddCommon().SetTranscodeInfo(m_parameters.transcodeInfo);
    m_encoder = NewEncodeBundle();
    if (!m_encoder) {
        m_errorDetail = CEncodeMultiThreaded::GetErrorText(Codec::Util::EResult::eFailed);
        return ITranscode::EResult::eEncodeError;
    }
    // The commit is held only when an observer exists and asks for the hold.
    m_encoder->HoldCommit(m_phases && m_phases->OnFileEncodeStarts(*this));
    m_encoder->ReportChecked(static_cast<bool>(m_parameters.check));
    const Codec::Util::EResult result = m_encoder->EncodeAsync(m_attributes, m_strokes);
    if (result == Codec::Util::EResult::eSuccess)
        return ITranscode::EResult::eSuccess;
    // The system's reason is appended, as in "Encoding failed (No space left on device)".
    m_errorDetail = WithSystemError(CEncodeMultiThreaded::GetErrorText(result));
    return ITranscode::EResult::eEncodeError;
}

void CTranscode::OnDecodeCompleted(Codec::Util::EResult result)
{
    if (result != Codec::Util::EResult::eSuccess) {
        m_errorDetail = CDecodeMultiThreaded::GetErrorText(result);
        m_client.OnTranscodeCompleted(ITranscode::EResult::eDecodeError, m_details);
        return;
    }
    // Set before the observer is asked, so IsDecoded is already true inside OnFileDecoded.
    m_decoded = true;
    if (m_phases && !m_phases->OnFileDecoded(*this)) {
        m_encodeWaiting = true;
        return;
    }
    // A failure to start reaches the client here, because no driver report will follow it.
    const ITranscode::EResult encode = EncodeAsync();
    if (encode != ITranscode::EResult::eSuccess)
        m_client.OnTranscodeCompleted(encode, m_details);
}

ITranscode::EResult CTranscode::ContinueAsync()
{
    // This is a no-op success for a file not yet decoded, or whose encode has already started.
    if (!m_encodeWaiting)
        return ITranscode::EResult::eSuccess;
    return EncodeAsync();
}

void CTranscode::ReleaseCommit()
{
    // An encode not started yet asks the observer again when it starts.
    if (m_encoder)
        m_encoder->ReleaseCommit();
}

void CTranscode::OnStrokesEncoded()
{
    // Set before the release and the observer call, so both see AreStrokesEncoded as true.
    m_strokesEncoded = true;
    // Without a result check nothing reads the source's audio again: it goes
    // before the result is assembled, so that the next file is coded beside
    // this file's result rather than beside its audio as well.
    if (!m_parameters.check)
        ReleaseSourceAudio();
    if (m_phases)
        m_phases->OnFileStrokesEncoded(*this);
}

void CTranscode::ReleaseSourceAudio()
{
    // Null strokes and strokes without a sample stream are skipped.
    for (const std::unique_ptr<Codec::Util::CStrokeIO>& stroke : m_strokes) {
        if (stroke && stroke->GetSmpStream())
            stroke->GetSmpStream()->ReleaseSamples();
    }
    m_sourceReleased = true;
    if (m_phases)
        m_phases->OnFileSourceReleased(*this);
}

void CTranscode::OnResultChecked()
{
    // The verifier freed what it compared; nothing reads the rest either.
    ReleaseSourceAudio();
}

void CTranscode::OnEncodeCompleted(Codec::Util::EResult result)
{
    // The details are taken even on failure, so the client gets the byte counts of whatever ran.
    if (m_encoder)
        m_encoder->GetDetails(&m_details);
    ITranscode::EResult outcome = ITranscode::EResult::eSuccess;
    // The order of these branches decides the outcome. A rejection by the output check is an
    // encode error prefixed "Output check failed: ". A rejection by the result check is
    // eCheckFailed with the check's text. Any other failure is an encode error with the system's
    // reason.
    if (result == Codec::Util::EResult::eResultRejected && m_encoder && m_outputRejected) {
        m_errorDetail = "Output check failed: " + m_encoder->GetRejection();
        outcome = ITranscode::EResult::eEncodeError;
    } else if (result == Codec::Util::EResult::eResultRejected && m_encoder) {
        m_errorDetail = m_encoder->GetRejection();
        outcome = ITranscode::EResult::eCheckFailed;
    } else if (result != Codec::Util::EResult::eSuccess) {
        m_errorDetail = WithSystemError(CEncodeMultiThreaded::GetErrorText(result));
        outcome = ITranscode::EResult::eEncodeError;
    }
    m_client.OnTranscodeCompleted(outcome, m_details);
}

// Progress within one file is dropped; only the client's own reports go upward.
void CTranscode::OnProgress(unsigned /*percent*/) {}

void CTranscode::OnSetStatus(const wxString& /*text*/) {}

void CTranscode::OnLog(const wxString& /*text*/) {}

} // namespace Transcode
} // namespace Brask
