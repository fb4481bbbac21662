// Multi-threaded decoding of one sample file: the whole BIN payload is read
// into memory once, the codec is probed, the decoder reads the descriptive
// sections into the caller's attributes, and every stroke is decoded by a job
// of its own on a worker thread. The result leaves as one CStrokeIO per stroke,
// in the order of the map's stroke list, and exactly one OnDecodeCompleted
// follows a DecodeAsync that returned 0.
//
//   CBinStreamRef         a read-only view over bytes held by a memory stream
//   CStrokeIO             one decoded stroke: stroke attributes and samples
//   CDecodeData           the data of one stroke job
//   CDecodeStrokeThread   the worker thread of one stroke job
//   CDecodeMultiThreaded  the driver (a job runner)
//   CDecodeBundle         the driver bound to the codec's decoder
//
// Limits: a payload larger than a memory stream can address (2 GiB) is refused
// as a file that cannot be opened (LoadVektFile). The source is only ever
// opened for reading.
//
// Threads: everything but the stroke jobs runs on the GUI thread. The jobs
// share the input bytes and the decoder read-only; each reads through its own
// CBinStreamRef and fills its own samples and stroke attributes. Job data lives
// until the driver is disposed, and the driver never frees it while a job is
// still inside its work (it waits for them, also after the abort deadline).
#pragma once

#include "Brask/Codec/Attributes.h"
#include "Brask/Codec/BinStream.h"
#include "Brask/Codec/SmpCodec.h"
#include "Brask/Codec/SmpStream.h"
#include "Brask/Codec/Util/CodecResult.h"
#include "Brask/Codec/Util/VektFile.h"
#include "Brask/Thread/ThreadHandler.h"

#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Brask {
namespace Codec {
namespace Util {

// The hand-over record of one decoded stroke. With owned set it deletes its
// stroke attributes and samples; otherwise it only refers to them.
class CStrokeIO {
public:
    CStrokeIO(SStrokeAttributes* strokeAttr, CSmpStream* smpStream, bool owned)
        : m_strokeAttr(strokeAttr), m_smpStream(smpStream), m_owned(owned)
    {
    }
    ~CStrokeIO();
    CStrokeIO(const CStrokeIO&) = delete;
    CStrokeIO& operator=(const CStrokeIO&) = delete;

    SStrokeAttributes* GetStrokeAttr() const { return m_strokeAttr; }
    CSmpStream* GetSmpStream() const { return m_smpStream; }
    bool IsOwned() const { return m_owned; }

private:
    SStrokeAttributes* m_strokeAttr;
    CSmpStream* m_smpStream;
    bool m_owned;
};

// The strokes of one file, in the order of the map's stroke list; the vector
// owns its records.
using CStrokeIOVector = std::vector<std::unique_ptr<CStrokeIO>>;

class INotifyDecode {
public:
    virtual void OnDecodeCompleted(EResult result) = 0;

protected:
    ~INotifyDecode() = default;
};

// Read-only view over the bytes of a memory stream, with a window and a
// position of its own. The memory stream must outlive the view and must not
// change while it exists.
class CBinStreamRef : public CBinStream {
public:
    explicit CBinStreamRef(const CBinStreamMemory& memory);
    CBinStreamRef(const uint8_t* bytes, int size) : m_bytes(bytes), m_size(size < 0 ? 0 : size) {}

    int GetSize() const override { return m_size; }
    int ReadBuffer(int index, int len, uint8_t* dst) const override;
    void WriteBuffer(const uint8_t* src, int len, int index) override;

private:
    const uint8_t* m_bytes;
    int m_size;
};

// The data of one stroke job. Only the job's worker touches it until the job's
// completion has been handled on the GUI thread.
class CDecodeData {
public:
    CDecodeData(CSmpDecode& decoder, unsigned strokeId, std::unique_ptr<CBinStream> input);
    virtual ~CDecodeData();
    CDecodeData(const CDecodeData&) = delete;
    CDecodeData& operator=(const CDecodeData&) = delete;

    EResult GetNativeResult() const { return m_result; }
    void SetNativeResult(EResult result) { m_result = result; }
    CSmpDecode& GetDecoder() const { return m_decoder; }
    unsigned GetStrokeId() const { return m_strokeId; }
    // The job's view of the input; only while HasInput().
    const CBinStream& GetInput() const { return *m_input; }
    bool HasInput() const { return m_input != nullptr; }
    // The driver gives a job its view when the job starts and takes it back
    // when the job has ended: a view holds a window of its own, and a map may
    // list a great many strokes.
    void SetInput(std::unique_ptr<CBinStream> input) { m_input = std::move(input); }
    void ReleaseInput() { m_input.reset(); }
    CSmpStream* GetSmpStream() const { return m_samples.get(); }
    SStrokeAttributes* GetStrokeAttr() const { return m_strokeAttr.get(); }

    // Hand the object over; the job forgets it.
    CSmpStream* ReleaseSmpStream() { return m_samples.release(); }
    SStrokeAttributes* ReleaseStrokeAttr() { return m_strokeAttr.release(); }

private:
    EResult m_result = EResult::eFailed;
    CSmpDecode& m_decoder;
    unsigned m_strokeId;
    std::unique_ptr<CBinStream> m_input;
    std::unique_ptr<CSmpStream> m_samples;
    std::unique_ptr<SStrokeAttributes> m_strokeAttr;
};

class CDecodeStrokeThread : public Thread::CThreadBase {
public:
    explicit CDecodeStrokeThread(CDecodeData& data) : m_data(data) {}

    CDecodeData& GetData() const { return m_data; }

protected:
    Thread::EResult DoThreadedWork() override;
    // Decodes the job's stroke; false when the decoder failed.
    bool Decode();

private:
    CDecodeData& m_data;
};

class CDecodeMultiThreaded : public Thread::CMultiThreadBase {
public:
    CDecodeMultiThreaded(const wxString& filePath, INotifyDecode& notify);
    ~CDecodeMultiThreaded() override;

    // 0: the stroke jobs run and exactly one OnDecodeCompleted follows. Any
    // other value is the failure; no notification follows. Once per driver.
    EResult DecodeAsync(CAttributes* attributes, CStrokeIOVector* strokes);

    // The probed codec: format 0 before probing or when not recognised.
    const SCodec& GetCodec() const { return m_codec; }
    const wxString& GetFilePath() const { return m_filePath; }

    static wxString GetErrorText(EResult result) { return GetDecodeResultText(result); }
    static EResult TranslateException(const CSmpDecode::EException& exception);
    // Runs one step of a decoder: 0 when it returns, the translated value of a
    // CSmpDecode::EException, 1 for anything else it throws.
    static EResult S_RunStep(const std::function<void()>& step);
    // Whether the map lists a stroke twice: two jobs on one stroke would share
    // its decoding state across threads, so such a map is refused (eMapFailed).
    static bool S_HasDuplicateStroke(const SMapAttributes& map);

protected:
    // Releases the decoder, the input and every job (after waiting for jobs
    // still at work), and forgets the stroke count. It does not end a run:
    // the driver calls it where no job can start any more.
    void Dispose();

    virtual EResult DecodeBegin(const CBinStream& input, CAttributes* attributes) = 0;
    virtual EResult DecodeStroke(unsigned strokeId, const CBinStream& input, SStrokeAttributes* strokeAttr,
                                 CSmpStream* samples) = 0;
    virtual EResult DecodeEnd(const CBinStream& input, CAttributes* attributes) = 0;
    virtual EResult DecodeExit(EResult result) = 0;

    // The codec factories: probing the loaded payload and making its decoder.
    virtual SCodec ProbeInput(const CBinStream& input);
    virtual std::unique_ptr<CSmpDecode> NewDecoder(const SCodec& codec, const SDecodeAttributes& attributes);

    CSmpDecode* GetDecoder() const { return m_decoder.get(); }
    const CBinStream* GetInput() const { return m_input.get(); } // null once every stroke is decoded
    unsigned GetStrokeCnt() const { return m_strokeCnt; }
    CDecodeData* GetJob(unsigned index) const { return index < m_jobs.size() ? m_jobs[index].get() : nullptr; }

    Thread::CThreadBase* MultiThread_CreateThread(unsigned index) override;
    void MultiThread_OnCompleted(Thread::CThreadBase& thread) override;
    void MultiThread_OnAllCompleted() override;
    void MultiThread_OnError(Thread::CThreadBase& thread) override;
    void MultiThread_Abort(int code) override;

private:
    // The whole payload in memory; null when the file cannot be opened or read.
    std::unique_ptr<CBinStreamMemory> CreateInputStream() const;

    wxString m_filePath;
    std::unique_ptr<CSmpDecode> m_decoder;
    SCodec m_codec;
    CAttributes* m_attributes = nullptr;
    INotifyDecode& m_notify;
    CStrokeIOVector* m_strokes = nullptr;
    unsigned m_strokeCnt = 0;
    std::unique_ptr<CBinStreamMemory> m_input;
    std::vector<std::unique_ptr<CDecodeData>> m_jobs;
};

// The driver's steps bound to the decoder: each returns 0, the translated
// decoder exception, or 1 for any other failure.
class CDecodeBundle : public CDecodeMultiThreaded {
public:
    CDecodeBundle(const wxString& filePath, INotifyDecode& notify) : CDecodeMultiThreaded(filePath, notify) {}
    ~CDecodeBundle() override;

protected:
    EResult DecodeBegin(const CBinStream& input, CAttributes* attributes) override;
    EResult DecodeStroke(unsigned strokeId, const CBinStream& input, SStrokeAttributes* strokeAttr,
                         CSmpStream* samples) override;
    EResult DecodeEnd(const CBinStream& input, CAttributes* attributes) override;
    EResult DecodeExit(EResult result) override { return result; }
};

} // namespace Util
} // namespace Codec
} // namespace Brask
