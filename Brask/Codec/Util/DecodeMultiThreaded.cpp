#include "Brask/Codec/Util/DecodeMultiThreaded.h"

#include "Brask/Codec/CodecFactory.h"

#include <wx/filename.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace Brask {
namespace Codec {
namespace Util {

// ---------------------------------------------------------------------------
// CStrokeIO

CStrokeIO::~CStrokeIO()
{
    if (m_owned) {
        delete m_strokeAttr;
        delete m_smpStream;
    }
}

// ---------------------------------------------------------------------------
// CBinStreamRef

CBinStreamRef::CBinStreamRef(const CBinStreamMemory& memory)
    : m_bytes(memory.GetBuffer()), m_size(std::max(0, memory.GetSize()))
{
}

int CBinStreamRef::ReadBuffer(int index, int len, uint8_t* dst) const
{
    if (!m_bytes || index < 0 || index >= m_size || len <= 0)
        return 0;
    const int n = std::min(len, m_size - index);
    std::memcpy(dst, m_bytes + index, static_cast<size_t>(n));
    return n;
}

void CBinStreamRef::WriteBuffer(const uint8_t* /*src*/, int /*len*/, int /*index*/)
{
    // Read-only: the bytes belong to the memory stream.
}

// ---------------------------------------------------------------------------
// CDecodeData

CDecodeData::CDecodeData(CSmpDecode& decoder, unsigned strokeId, std::unique_ptr<CBinStream> input)
    : m_decoder(decoder),
      m_strokeId(strokeId),
      m_input(std::move(input)),
      m_samples(std::make_unique<CSmpStreamMemory>()),
      m_strokeAttr(std::make_unique<SStrokeAttributes>())
{
}

CDecodeData::~CDecodeData() = default;

// ---------------------------------------------------------------------------
// CDecodeStrokeThread

Thread::EResult CDecodeStrokeThread::DoThreadedWork()
{
    return Decode() ? Thread::EResult::eDone : Thread::EResult::eFailed;
}

bool CDecodeStrokeThread::Decode()
{
    if (!m_data.HasInput()) {
        m_data.SetNativeResult(EResult::eFailed);
        return false;
    }
    try {
        m_data.GetDecoder().DecodeStroke(m_data.GetStrokeId(), m_data.GetInput(), m_data.GetStrokeAttr(),
                                         m_data.GetSmpStream());
    } catch (...) {
        // Whatever the decoder threw (its exception values describe sections,
        // not strokes): the stroke failed.
        m_data.SetNativeResult(EResult::eFailed);
        return false;
    }
    m_data.SetNativeResult(EResult::eSuccess);
    return true;
}

// ---------------------------------------------------------------------------
// CDecodeMultiThreaded

CDecodeMultiThreaded::CDecodeMultiThreaded(const wxString& filePath, INotifyDecode& notify)
    : m_filePath(filePath), m_notify(notify)
{
}

CDecodeMultiThreaded::~CDecodeMultiThreaded()
{
    // Ends the run and waits for its jobs before the job data goes.
    CMultiThreadBase::Dispose();
    Dispose();
}

EResult CDecodeMultiThreaded::TranslateException(const CSmpDecode::EException& exception)
{
    switch (exception) {
    case CSmpDecode::kUnsupportedTag: return EResult::eUnsupportedTag;
    case CSmpDecode::kUnsupportedVersion: return EResult::eUnsupportedVersion;
    case CSmpDecode::kStrokeSection:
    case CSmpDecode::kStrokeSection13:
    case CSmpDecode::kStrokeSection14: return EResult::eStrokeFailed;
    default: break;
    }
    if (exception >= CSmpDecode::kHeadSectionFirst && exception <= CSmpDecode::kHeadSectionLast)
        return EResult::eHdrFailed;
    if (exception >= CSmpDecode::kMapSectionFirst && exception <= CSmpDecode::kMapSectionLast)
        return EResult::eMapFailed;
    if (exception >= CSmpDecode::kParamSetFirst && exception <= CSmpDecode::kParamSetLast)
        return EResult::eParamSetFailed;
    return EResult::eUnknownFailure; // kUnknown12, kDecodeFailed and anything else
}

EResult CDecodeMultiThreaded::S_RunStep(const std::function<void()>& step)
{
    try {
        step();
    } catch (const CSmpDecode::EException& exception) {
        return TranslateException(exception);
    } catch (...) {
        return EResult::eFailed;
    }
    return EResult::eSuccess;
}

SCodec CDecodeMultiThreaded::ProbeInput(const CBinStream& input)
{
    return ProbeCodec(input);
}

std::unique_ptr<CSmpDecode> CDecodeMultiThreaded::NewDecoder(const SCodec& codec, const SDecodeAttributes& attributes)
{
    return CreateDecoder(codec, attributes);
}

bool CDecodeMultiThreaded::S_HasDuplicateStroke(const SMapAttributes& map)
{
    std::vector<int> ids;
    ids.reserve(map.GetStrokeList().size());
    for (const SMapAttributes::SStrokeParams& stroke : map.GetStrokeList())
        ids.push_back(stroke.GetId());
    std::sort(ids.begin(), ids.end());
    return std::adjacent_find(ids.begin(), ids.end()) != ids.end();
}

std::unique_ptr<CBinStreamMemory> CDecodeMultiThreaded::CreateInputStream() const
{
    return LoadVektFile(m_filePath);
}

EResult CDecodeMultiThreaded::DecodeAsync(CAttributes* attributes, CStrokeIOVector* strokes)
{
    if (!attributes || !strokes || m_input || m_decoder)
        return EResult::eFailed;
    m_attributes = attributes;

    m_input = CreateInputStream();
    if (!m_input)
        return EResult::eCannotOpen;

    m_codec = ProbeInput(*m_input);
    if (m_codec.GetFormat() == Pexa::VektSmp::kFormatNone) {
        Dispose();
        return EResult::eFormatUnknown;
    }

    SDecodeAttributes decodeAttributes;
    decodeAttributes.fileName = wxFileName(m_filePath).GetName();
    m_decoder = NewDecoder(m_codec, decodeAttributes);
    if (!m_decoder) {
        Dispose();
        return DecodeExit(EResult::eFailed);
    }

    const EResult begin = DecodeBegin(*m_input, m_attributes);
    if (begin != EResult::eSuccess) {
        Dispose();
        return DecodeExit(begin);
    }

    const std::vector<SMapAttributes::SStrokeParams>& list = m_attributes->GetMap().GetStrokeList();
    if (S_HasDuplicateStroke(m_attributes->GetMap())) {
        Dispose();
        return DecodeExit(EResult::eMapFailed);
    }
    m_strokeCnt = static_cast<unsigned>(list.size());
    m_strokes = strokes;
    m_strokes->reserve(m_strokes->size() + m_strokeCnt);
    m_jobs.reserve(m_strokeCnt);
    // The jobs get their views of the input when they start (see
    // MultiThread_CreateThread): the map's stroke count is not yet proven by
    // stroke sections, and a view costs a window.
    for (const SMapAttributes::SStrokeParams& stroke : list)
        m_jobs.push_back(std::make_unique<CDecodeData>(*m_decoder, static_cast<unsigned>(stroke.GetId()), nullptr));

    Init(m_strokeCnt);
    if (!Start()) {
        // Not one worker could be started: nothing runs and no call-back
        // follows, so the failure is reported here and only here.
        Dispose();
        return DecodeExit(EResult::eFailed);
    }
    return EResult::eSuccess;
}

void CDecodeMultiThreaded::Dispose()
{
    // A job past the abort deadline may still read its input and decoder.
    WaitForRunningJobs();
    m_jobs.clear();
    m_decoder.reset();
    m_input.reset();
    m_strokeCnt = 0;
}

Thread::CThreadBase* CDecodeMultiThreaded::MultiThread_CreateThread(unsigned index)
{
    CDecodeData* job = GetJob(index);
    if (!job || !m_input)
        return nullptr;
    if (!job->HasInput())
        job->SetInput(std::make_unique<CBinStreamRef>(*m_input));
    return new CDecodeStrokeThread(*job);
}

void CDecodeMultiThreaded::MultiThread_OnCompleted(Thread::CThreadBase& thread)
{
    // The worker is out of its work: the view is no longer read.
    static_cast<CDecodeStrokeThread&>(thread).GetData().ReleaseInput();
}

void CDecodeMultiThreaded::MultiThread_OnError(Thread::CThreadBase& thread)
{
    CDecodeData& data = static_cast<CDecodeStrokeThread&>(thread).GetData();
    data.ReleaseInput();
    Cancel(static_cast<int>(data.GetNativeResult()));
}

void CDecodeMultiThreaded::MultiThread_OnAllCompleted()
{
    const EResult result = DecodeEnd(*m_input, m_attributes);
    // Every job has let go of its view: the file's bytes are not read again,
    // and a conversion should not hold them beside the audio while it codes.
    m_input.reset();
    // The strokes are handed over even when the end failed; the result says so.
    for (const std::unique_ptr<CDecodeData>& job : m_jobs) {
        SStrokeAttributes* strokeAttr = job->ReleaseStrokeAttr();
        CSmpStream* samples = job->ReleaseSmpStream();
        m_strokes->push_back(std::make_unique<CStrokeIO>(strokeAttr, samples, true));
    }
    m_notify.OnDecodeCompleted(result);
}

void CDecodeMultiThreaded::MultiThread_Abort(int code)
{
    Dispose(); // waits for jobs still at work first
    const EResult result = DecodeExit(static_cast<EResult>(code));
    m_notify.OnDecodeCompleted(result);
}

// ---------------------------------------------------------------------------
// CDecodeBundle

CDecodeBundle::~CDecodeBundle()
{
    CMultiThreadBase::Dispose();
}

EResult CDecodeBundle::DecodeBegin(const CBinStream& input, CAttributes* attributes)
{
    return S_RunStep([&] { GetDecoder()->DecodeBegin(input, attributes); });
}

EResult CDecodeBundle::DecodeStroke(unsigned strokeId, const CBinStream& input, SStrokeAttributes* strokeAttr,
                                    CSmpStream* samples)
{
    return S_RunStep([&] { GetDecoder()->DecodeStroke(strokeId, input, strokeAttr, samples); });
}

EResult CDecodeBundle::DecodeEnd(const CBinStream& input, CAttributes* attributes)
{
    return S_RunStep([&] { GetDecoder()->DecodeEnd(input, attributes); });
}

} // namespace Util
} // namespace Codec
} // namespace Brask
