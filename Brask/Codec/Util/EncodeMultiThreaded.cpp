#include "Brask/Codec/Util/EncodeMultiThreaded.h"

#include "Brask/Codec/CodecFactory.h"

#include "Brask/FileSystem/FileSystem.h"
#include "Pexa/SampCategory.h"

#include <wx/filename.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <chrono>
#include <random>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace Brask {
namespace Codec {
namespace Util {

namespace {

// The file-system form of a part file's name, as it was made; empty when the
// name has none or would be cut short by a zero.
std::string PartFileName(const wxString& partPath)
{
    // The buffer may point into the string: both must stay alive.
    const wxString converted = FileSystem::Fix_ConvertFileName(partPath);
    const wxScopedCharBuffer name = converted.fn_str();
    if (!name.data() || name.length() == 0 || std::strlen(name.data()) != name.length())
        return std::string();
    return std::string(name.data(), name.length());
}

// Creates a new, empty file beside path under a unique hidden name
// (".<name>.<six characters>") and returns its path; empty when the folder
// does not take a new file. The file is made exclusively, so it never replaces
// anything, with the permissions a new file gets by default.
wxString CreatePartFile(const wxString& path)
{
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::atomic<unsigned> s_counter{0};
    const wxFileName target(path);
    std::mt19937 random(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                        (++s_counter * 0x9E3779B9u) ^ static_cast<unsigned>(::getpid()));
    for (int attempt = 0; attempt < 100; ++attempt) {
        wxString suffix;
        for (int i = 0; i < 6; ++i)
            suffix += kChars[random() % (sizeof kChars - 1)];
        wxFileName part(target);
        part.SetFullName("." + target.GetFullName() + "." + suffix);
        const wxString partPath = part.GetFullPath();
        const std::string name = PartFileName(partPath);
        if (name.empty())
            return wxString(); // no file-system form, or one cut short by a zero
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return partPath;
        }
        if (errno != EEXIST)
            return wxString();
    }
    return wxString();
}

// Removes a file made by CreatePartFile, under the name it was made with.
void RemovePartFile(const wxString& partPath)
{
    FileSystem::Fix_RemoveFile(FileSystem::Fix_ConvertFileName(partPath));
}

// Puts a closed part file's bytes on the disk before it is renamed over the
// result, so that a crash or power loss just after the rename cannot leave an
// empty or partial file in place of the earlier result. A file system that
// cannot synchronise (EINVAL, EROFS) is taken as it is.
bool SyncPartFile(const wxString& partPath)
{
    const std::string name = PartFileName(partPath);
    if (name.empty())
        return false;
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
    ::close(fd);
    return synced;
}

} // namespace

// ---------------------------------------------------------------------------
// CBinOutputVektFile

CBinOutputVektFile::CBinOutputVektFile(const wxString& path, const FileSystem::CFileType& type, unsigned version,
                                       unsigned category)
    : m_version(version), m_category(category)
{
    Open(path, type);
}

CBinOutputVektFile::~CBinOutputVektFile()
{
    Close();
    m_stream.reset();
    m_metaData.reset();
}

bool CBinOutputVektFile::Open(const wxString& path, const FileSystem::CFileType& type)
{
    m_stream.reset();
    m_metaData = std::make_unique<FileStream::CMetaData>();
    m_metaData->SetFileType(type);
    m_metaData->SetBank(FileStream::CMetaData::kNone);
    m_metaData->SetEntry(FileStream::CMetaData::kNone);
    m_metaData->SetCategory(m_category);
    m_metaData->SetVersion(m_version);
    m_stream = std::make_unique<FileStream::CBINFileOutputStream>(path, *m_metaData,
                                                                  FileStream::CBINFileOutputStream::eVersion0);
    m_writeFailed = false;
    m_closed = false;
    m_closedOk = false;
    return IsOpened();
}

bool CBinOutputVektFile::IsOpened() const
{
    return !m_closed && m_stream && m_stream->IsOk() && m_stream->GetResult() == FileStream::eFileOK;
}

int CBinOutputVektFile::GetSize() const
{
    if (!m_stream)
        return 0;
    const wxFileOffset length = m_stream->GetLength();
    return length < 0 ? 0 : static_cast<int>(std::min<wxFileOffset>(length, INT32_MAX));
}

void CBinOutputVektFile::WriteBuffer(const uint8_t* src, int len, int index)
{
    if (len <= 0)
        return;
    if (!IsOpened() || index < 0 || m_stream->SeekO(index) != index) {
        m_writeFailed = true;
        return;
    }
    m_stream->Write(src, static_cast<size_t>(len));
    if (m_stream->LastWrite() != static_cast<size_t>(len))
        m_writeFailed = true;
}

int CBinOutputVektFile::ReadBuffer(int /*index*/, int /*len*/, uint8_t* /*dst*/) const
{
    return 0; // write-only
}

bool CBinOutputVektFile::Close()
{
    if (m_closed)
        return m_closedOk;
    if (!IsOpened()) {
        m_closed = true;
        return m_closedOk = false;
    }
    Flush(); // the window's unwritten bytes
    const bool closed = m_stream->Close();
    m_closed = true;
    m_closedOk = closed && !m_writeFailed;
    return m_closedOk;
}

// ---------------------------------------------------------------------------
// CProgressEx

void CProgressEx::OnLog(const char* text)
{
    m_target.OnLog(wxString::FromUTF8(text ? text : ""));
}

// ---------------------------------------------------------------------------
// CEncodeStrokeThread

Thread::EResult CEncodeStrokeThread::DoThreadedWork()
{
    return Encode() ? Thread::EResult::eDone : Thread::EResult::eFailed;
}

bool CEncodeStrokeThread::Encode()
{
    if (!m_data.GetStrokeAttr() || !m_data.GetSmpStream()) {
        m_data.SetNativeResult(EResult::eFailed);
        return false;
    }
    try {
        m_data.GetEncoder().EncodeStroke(*m_data.GetStrokeAttr(), *m_data.GetSmpStream());
    } catch (const CSmpEncode::EException& exception) {
        m_data.SetNativeResult(CEncodeMultiThreaded::TranslateException(exception));
        return false;
    } catch (...) {
        m_data.SetNativeResult(EResult::eFailed);
        return false;
    }
    m_data.SetNativeResult(EResult::eSuccess);
    return true;
}

// ---------------------------------------------------------------------------
// CEncodeMultiThreaded

CEncodeMultiThreaded::CEncodeMultiThreaded(const SCodec& codec, const wxString& outputPath, IProgress& progress,
                                           INotifyEncode& notify)
    : m_codec(codec),
      m_outputPath(outputPath),
      m_notify(notify),
      m_progressTarget(progress),
      m_progress(std::make_unique<CProgressEx>(progress))
{
}

CEncodeMultiThreaded::~CEncodeMultiThreaded()
{
    // Ends the run and waits for its jobs before the job data goes.
    CMultiThreadBase::Dispose();
    Dispose();
}

EResult CEncodeMultiThreaded::TranslateException(const CSmpEncode::EException& exception)
{
    switch (exception) {
    case CSmpEncode::kExpandFailed: return EResult::eExpandFailed;
    case CSmpEncode::kBandwidthTooLow: return EResult::eBandwidthTooLow;
    case CSmpEncode::kCancelled: return EResult::eCancelled;
    case CSmpEncode::kInvalidLoop:
    case CSmpEncode::kSecondStartTooClose: return EResult::eInvalidLoop;
    default: return EResult::eFailed; // kNoIntermediate, kInvalidInput and anything else
    }
}

std::unique_ptr<CSmpEncode> CEncodeMultiThreaded::NewEncoder(const SCodec& codec, const SEncodeAttributes& attributes,
                                                             CProgress& progress)
{
    return CreateEncoder(codec, attributes, progress);
}

void CEncodeMultiThreaded::Init()
{
    m_completedStrokes = 0;
    m_strokeCnt = m_strokes ? static_cast<unsigned>(m_strokes->size()) : 0;
    if (!m_progress)
        m_progress = std::make_unique<CProgressEx>(m_progressTarget);

    SEncodeAttributes options;
    options.targetBitDepth = kTgtBitDepth;
    options.noCompressMode = 0;
    options.fixedWidthMode = 0;
    options.normalizeMode = kNormalizeMode;
    m_encoder = NewEncoder(m_codec, options, *m_progress);

    m_jobs.clear();
    if (m_encoder) {
        m_jobs.reserve(m_strokeCnt);
        for (unsigned i = 0; i < m_strokeCnt; ++i) {
            const CStrokeIO* stroke = (*m_strokes)[i].get();
            m_jobs.push_back(std::make_unique<CEncodeData>(i, *m_encoder, stroke ? stroke->GetStrokeAttr() : nullptr,
                                                           stroke ? stroke->GetSmpStream() : nullptr));
        }
    }
    CMultiThreadBase::Init(m_strokeCnt);
}

EResult CEncodeMultiThreaded::EncodeAsync(const CAttributes& attributes, const CStrokeIOVector& strokes)
{
    if (m_encoder || m_strokes)
        return EResult::eFailed; // one run per driver
    m_strokes = &strokes;
    Init();
    if (!m_encoder) {
        Dispose();
        return EncodeExit(EResult::eFailed);
    }

    const EResult begin = EncodeBegin(attributes);
    if (begin != EResult::eSuccess) {
        Dispose();
        return EncodeExit(begin); // also removes a file already made
    }

    if (!Start()) {
        // Not one worker could be started: nothing runs and no call-back
        // follows, so the failure is reported here and only here.
        Dispose();
        return EncodeExit(EResult::eThreadStartFailed);
    }
    return EResult::eSuccess;
}

void CEncodeMultiThreaded::Dispose()
{
    // A job past the abort deadline may still use the encoder and its sink.
    WaitForRunningJobs();
    m_encoder.reset();
    m_jobs.clear();
    m_progress.reset();
    m_strokeCnt = 0;
}

void CEncodeMultiThreaded::Quit()
{
    if (m_progress)
        m_progress->Quit();
    Cancel(static_cast<int>(EResult::eCancelled));
}

void CEncodeMultiThreaded::GetDetails(SDetails* details) const
{
    if (!details)
        return;
    *details = SDetails();
    if (!m_progress)
        return;

    details->consumedBytes = static_cast<uint32_t>(m_progress->GetConsumedBytes());
    details->producedBytes = static_cast<uint32_t>(m_progress->GetProducedBytes());
    details->compression = m_progress->GetCompression();
    m_progress->GetCodingDensity(details->minCodingDensity, details->maxCodingDensity);

    // Shares of all counted blocks; with none counted every share stays 0.
    auto shares = [](unsigned count, const unsigned* counters, uint32_t& outCount, double* out) {
        outCount = count;
        uint64_t total = 0;
        for (unsigned i = 0; i < count; ++i)
            total += counters[i];
        const unsigned n = std::min(count, SDetails::kMaxShares);
        for (unsigned i = 0; i < n; ++i)
            out[i] = total == 0 ? 0.0 : static_cast<double>(counters[i]) * 100.0 / static_cast<double>(total);
    };

    unsigned fltOrder[CProgress::kFltOrderBins] = {};
    unsigned count = 0;
    m_progress->GetHistFltOrder(count, fltOrder);
    shares(std::min(count, CProgress::kFltOrderBins), fltOrder, details->fltOrderCnt, details->fltOrderShare);

    unsigned bitWidth[CProgress::kBitWidthBins] = {};
    count = 0;
    m_progress->GetHistBitWidth(count, bitWidth);
    shares(std::min(count, CProgress::kBitWidthBins), bitWidth, details->bitWidthCnt, details->bitWidthShare);
}

Thread::CThreadBase* CEncodeMultiThreaded::MultiThread_CreateThread(unsigned index)
{
    CEncodeData* job = GetJob(index);
    return job ? new CEncodeStrokeThread(*job) : nullptr;
}

void CEncodeMultiThreaded::MultiThread_OnCompleted(Thread::CThreadBase& /*thread*/)
{
    ++m_completedStrokes;
    const double percent = m_strokeCnt == 0 ? 100.0 : m_completedStrokes * 100.0 / m_strokeCnt;
    m_progressTarget.OnProgress(static_cast<unsigned>(percent));
}

void CEncodeMultiThreaded::MultiThread_OnError(Thread::CThreadBase& thread)
{
    Cancel(static_cast<int>(static_cast<CEncodeStrokeThread&>(thread).GetData().GetNativeResult()));
}

void CEncodeMultiThreaded::MultiThread_OnAllCompleted()
{
    const EResult result = EncodeEnd();
    m_notify.OnEncodeCompleted(result);
}

void CEncodeMultiThreaded::MultiThread_Abort(int code)
{
    Dispose(); // waits for jobs still at work first
    const EResult result = EncodeExit(static_cast<EResult>(code));
    m_notify.OnEncodeCompleted(result);
}

// ---------------------------------------------------------------------------
// CEncodeBundle

CEncodeBundle::CEncodeBundle(const SCodec& codec, const wxString& outputPath, IProgress& progress,
                             INotifyEncode& notify)
    : CEncodeMultiThreaded(codec, outputPath, progress, notify), m_codec(codec), m_outputPath(outputPath)
{
}

CEncodeBundle::~CEncodeBundle()
{
    CMultiThreadBase::Dispose();
    DiscardOutput();
}

EResult CEncodeBundle::EncodeBegin(const CAttributes& attributes)
{
    // Without a category record the container carries "none".
    uint32_t category = FileStream::CMetaData::kNone;
    if (const SCategoryAttributes* record = attributes.GetCategory()) {
        category = Pexa::VektSmp::EncodeCategory(static_cast<Pexa::VektSmp::EMainCat>(record->mainCategory),
                                                 record->subCategory);
    }
    const int version = GetBinHdrVersion(m_codec, static_cast<int>(attributes.GetCommon().GetRevision()));

    DiscardOutput();
    m_partPath = CreatePartFile(m_outputPath);
    if (m_partPath.empty())
        return EResult::eCannotOpen;
    m_output = std::make_unique<CBinOutputVektFile>(m_partPath, FileSystem::CFileType::s_kVSMP,
                                                    static_cast<unsigned>(version), category);
    if (!m_output->IsOpened()) {
        DiscardOutput();
        return EResult::eCannotOpen;
    }

    try {
        GetEncoder()->EncodeBegin(attributes);
    } catch (const CSmpEncode::EException& exception) {
        return TranslateException(exception);
    } catch (...) {
        return EResult::eFailed;
    }
    return EResult::eSuccess;
}

EResult CEncodeBundle::EncodeEnd()
{
    if (!m_output)
        return EResult::eFailed;
    try {
        GetEncoder()->EncodeEnd(m_output.get());
    } catch (...) {
        DiscardOutput();
        return EResult::eFailed;
    }
    const bool closed = m_output->Close();
    m_output.reset();
    // Only a complete, accepted file replaces the result; a failed close,
    // check or rename leaves an earlier result as it was.
    EResult result = closed ? EResult::eSuccess : EResult::eFailed;
    if (result == EResult::eSuccess) {
        try {
            result = CheckOutput(m_partPath);
        } catch (...) {
            result = EResult::eFailed;
        }
    }
    if (result == EResult::eSuccess &&
        (!SyncPartFile(m_partPath) || !FileSystem::Fix_RenameFile(m_partPath, m_outputPath)))
        result = EResult::eFailed;
    if (result != EResult::eSuccess) {
        DiscardOutput();
        return result;
    }
    m_partPath.clear();
    return EResult::eSuccess;
}

EResult CEncodeBundle::CheckOutput(const wxString& /*partPath*/)
{
    return EResult::eSuccess;
}

EResult CEncodeBundle::EncodeExit(EResult result)
{
    DiscardOutput();
    return result;
}

void CEncodeBundle::DiscardOutput()
{
    m_output.reset();
    if (!m_partPath.empty()) {
        RemovePartFile(m_partPath);
        m_partPath.clear();
    }
}

} // namespace Util
} // namespace Codec
} // namespace Brask
