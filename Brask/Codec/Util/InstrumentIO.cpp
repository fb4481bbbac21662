/*
 * Reads and writes whole instruments on the calling thread. Decoding probes the codec, runs the
 * decoder's begin step, refuses a map that lists a stroke twice, decodes each stroke as a job (in
 * order, or through a runner), then runs the end step; encoding follows the same begin, strokes
 * and end order. One CFirstFailure per call is shared by every step, so only the earliest failure
 * is kept and later stroke jobs skip their work. The readers load and check the container before
 * decoding; WriteInstrument encodes into memory, wraps the result in a container inside a part
 * file, lets an optional check refuse it, then syncs and commits.
 */
#include "Brask/Codec/Util/InstrumentIO.h"

#include "Brask/Codec/CodecFactory.h"
#include "Brask/Codec/Util/VektFile.h"
#include "Brask/FileSystem/FileType.h"
#include "Pexa/SampCategory.h"

#include <wx/filename.h>

#include <atomic>
#include <mutex>

namespace Brask {
namespace Codec {
namespace Util {

namespace {

// Collects the first failure of the stroke jobs, which may run at once.
class CFirstFailure {
public:
    // Atomic, so stroke jobs can poll it without the lock; Get is read only after every job has
    // returned.
    bool HasFailed() const { return m_failed; }

    // Runs one step; false (and the step recorded, if it is the first to
    // fail) when it throws.
    template <class TException, class F>
    bool Run(SCodecFailure::EStep step, F f)
    {
        // The callable's own return value is ignored; only whether it throws matters.
        try {
            f();
            return true;
        } catch (const TException& exception) {
            // The codec's exception enum is stored as an int so one record type can serve both the
            // decoder and the encoder enums.
            Record(step, static_cast<int>(exception), false);
        } catch (...) {
            Record(step, -1, true);
        }
        return false;
    }

    void Record(SCodecFailure::EStep step, int exception, bool foreign)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Later failures are dropped, so under a parallel runner the kept stroke is the first to
        // reach the lock, not necessarily the lowest index.
        if (m_failed)
            return;
        m_failure.step = step;
        m_failure.exception = exception;
        m_failure.foreign = foreign;
        m_failed = true;
    }

    const SCodecFailure& Get() const { return m_failure; }

private:
    std::mutex m_lock;
    std::atomic<bool> m_failed{false};
    SCodecFailure m_failure;
};

// Without a runner the jobs run in index order on the calling thread, and each one can see an
// earlier job's failure.
void RunStrokeJobs(size_t count, const CStrokeJobRunner& runner, const std::function<void(size_t)>& job)
{
    if (runner) {
        runner(count, job);
        return;
    }
    for (size_t i = 0; i < count; ++i)
        job(i);
}

// failure may be null; the result code is returned either way.
EResult Fail(SCodecFailure* failure, const SCodecFailure& what, EResult result)
{
    if (failure)
        *failure = what;
    return result;
}

// For stops that come from no throw: exception stays -1 and foreign stays false.
SCodecFailure Stopped(SCodecFailure::EStep step)
{
    SCodecFailure failure;
    failure.step = step;
    return failure;
}

} // namespace

// Each record is built from the stroke's raw pointers, so the vector is usable only while this
// instrument's strokes are neither replaced nor resized.
CStrokeIOVector SInstrument::GetStrokeIO() const
{
    CStrokeIOVector records;
    records.reserve(strokes.size());
    for (const SStroke& stroke : strokes)
        records.push_back(std::make_unique<CStrokeIO>(stroke.attributes.get(), stroke.samples.get(), false));
    return records;
}

EResult DecodeInstrument(const uint8_t* bytes, int size, const wxString& fileName, SInstrument& out,
                         SCodecFailure* failure, const CStrokeJobRunner& runner, const CStrokeSink& sink)
{
    // Reset first, so a success leaves step eNone in the caller's record.
    if (failure)
        *failure = SCodecFailure();
    const CBinStreamRef input(bytes, size);
    out.codec = ProbeCodec(input);
    if (out.codec.GetFormat() == Pexa::VektSmp::kFormatNone)
        return Fail(failure, Stopped(SCodecFailure::EStep::eProbe), EResult::eFormatUnknown);

    SDecodeAttributes options;
    options.fileName = fileName;
    const std::unique_ptr<CSmpDecode> decoder = CreateDecoder(out.codec, options);
    CFirstFailure steps;
    // The begin step fills out.attributes, and its map supplies the stroke list that sizes the
    // jobs below.
    if (!steps.Run<CSmpDecode::EException>(SCodecFailure::EStep::eBegin,
                                           [&] { decoder->DecodeBegin(input, out.attributes.get()); })) {
        const SCodecFailure& f = steps.Get();
        return Fail(failure, f,
                    f.foreign
                        ? EResult::eFailed
                        : CDecodeMultiThreaded::TranslateException(static_cast<CSmpDecode::EException>(f.exception)));
    }
    // Checked before any stroke decodes, so no job writes into a stroke that appears twice in the
    // list.
    if (CDecodeMultiThreaded::S_HasDuplicateStroke(out.attributes->GetMap()))
        return Fail(failure, Stopped(SCodecFailure::EStep::eBegin), EResult::eMapFailed);

    const std::vector<SMapAttributes::SStrokeParams>& list = out.attributes->GetMap().GetStrokeList();
    // Clearing before resizing gives every slot fresh, empty attributes and samples, and each job
    // writes only to slot i, so jobs never share an output.
    out.strokes.clear();
    out.strokes.resize(list.size());
    RunStrokeJobs(list.size(), runner, [&](size_t i) {
        // Jobs that have already started still finish; only jobs that start later skip.
        if (steps.HasFailed())
            return;
        // The shared input has a single read position, so each job reads through its own view of
        // the same bytes.
        const CBinStreamRef view(bytes, size); // a window and a position of its own
        const bool decoded = steps.Run<CSmpDecode::EException>(SCodecFailure::EStep::eStroke, [&] {
            decoder->DecodeStroke(static_cast<unsigned>(list[i].GetId()), view, out.strokes[i].attributes.get(),
                                  out.strokes[i].samples.get());
        });
        // The sink runs on the job's thread and sees only strokes that decoded without a throw.
        if (decoded && sink)
            sink(i, out.strokes[i]);
    });
    // Whatever a stroke throws, the stroke failed.
    if (steps.HasFailed())
        return Fail(failure, steps.Get(), EResult::eFailed);

    // The end step reads the original input again, not any stroke's view.
    if (!steps.Run<CSmpDecode::EException>(SCodecFailure::EStep::eEnd,
                                           [&] { decoder->DecodeEnd(input, out.attributes.get()); })) {
        const SCodecFailure& f = steps.Get();
        return Fail(failure, f,
                    f.foreign
                        ? EResult::eFailed
                        : CDecodeMultiThreaded::TranslateException(static_cast<CSmpDecode::EException>(f.exception)));
    }
    return EResult::eSuccess;
}

EResult DecodeInstrument(const CBinStreamMemory& payload, const wxString& fileName, SInstrument& out,
                         SCodecFailure* failure, const CStrokeJobRunner& runner, const CStrokeSink& sink)
{
    return DecodeInstrument(payload.GetBuffer(), payload.GetSize(), fileName, out, failure, runner, sink);
}

EResult ReadInstrument(const wxString& path, SInstrument& out, FileStream::CBINHeader* header, SCodecFailure* failure)
{
    const std::unique_ptr<CBinStreamMemory> payload = LoadVektFile(path, header);
    if (!payload)
        return Fail(failure, Stopped(SCodecFailure::EStep::eOpen), EResult::eCannotOpen);
    // GetName drops the folders and the extension, so "a/Grand_v2.vsmp" decodes under "Grand_v2";
    // no runner is passed, so the strokes decode in order.
    return DecodeInstrument(*payload, wxFileName(path).GetName(), out, failure);
}

EResult ReadInstrument(const FileSystem::CPartFile& file, SInstrument& out, FileStream::CBINHeader* header,
                       SCodecFailure* failure, const CStrokeJobRunner& runner)
{
    const std::unique_ptr<CBinStreamMemory> payload = LoadVektFile(file, header);
    if (!payload)
        return Fail(failure, Stopped(SCodecFailure::EStep::eOpen), EResult::eCannotOpen);
    return DecodeInstrument(*payload, wxFileName(file.GetTargetPath()).GetName(), out, failure, runner);
}

EResult ReadInstrument(const std::vector<uint8_t>& bytes, const wxString& fileName, SInstrument& out,
                       FileStream::CBINHeader* header, SCodecFailure* failure, const CStrokeJobRunner& runner,
                       const CStrokeSink& sink)
{
    SVektPayload payload;
    // The payload points into bytes and is not copied, which holds because the decode finishes
    // before this call returns.
    if (!FindVektPayload(bytes.data(), bytes.size(), payload, header))
        return Fail(failure, Stopped(SCodecFailure::EStep::eOpen), EResult::eCannotOpen);
    return DecodeInstrument(payload.bytes, payload.size, fileName, out, failure, runner, sink);
}

EResult EncodeInstrument(const SCodec& codec, const CAttributes& attributes, const CStrokeIOVector& strokes,
                         CBinStream& output, const SEncodeAttributes& options, SCodecFailure* failure,
                         const CStrokeJobRunner& runner)
{
    if (failure)
        *failure = SCodecFailure();
    // The progress object is local, so progress is not reported to the caller.
    CProgress progress;
    const std::unique_ptr<CSmpEncode> encoder = CreateEncoder(codec, options, progress);
    CFirstFailure steps;
    // Shared by all three steps: a foreign throw becomes eFailed, and any other failure is
    // translated from the stored encoder exception.
    auto result = [&]() {
        const SCodecFailure& f = steps.Get();
        return Fail(failure, f,
                    f.foreign
                        ? EResult::eFailed
                        : CEncodeMultiThreaded::TranslateException(static_cast<CSmpEncode::EException>(f.exception)));
    };
    if (!steps.Run<CSmpEncode::EException>(SCodecFailure::EStep::eBegin, [&] { encoder->EncodeBegin(attributes); }))
        return result();
    RunStrokeJobs(strokes.size(), runner, [&](size_t i) {
        if (steps.HasFailed())
            return;
        // Under a runner, EncodeStroke may be called from several threads at once and in any
        // order.
        steps.Run<CSmpEncode::EException>(SCodecFailure::EStep::eStroke, [&] {
            const CStrokeIO& stroke = *strokes[i];
            encoder->EncodeStroke(*stroke.GetStrokeAttr(), *stroke.GetSmpStream());
        });
    });
    if (steps.HasFailed())
        return result();
    if (!steps.Run<CSmpEncode::EException>(SCodecFailure::EStep::eEnd, [&] { encoder->EncodeEnd(&output); }))
        return result();
    return EResult::eSuccess;
}

EResult WriteInstrument(const wxString& path, const SCodec& codec, const CAttributes& attributes,
                        const CStrokeIOVector& strokes, const SEncodeAttributes& options,
                        const CEncodeBundle::CCheck& check, wxString* rejection)
{
    if (rejection)
        rejection->clear();
    CBinStreamMemory payload;
    // Encoded with the default failure and runner, so the strokes encode in order and only the
    // result code reaches the caller.
    const EResult encoded = EncodeInstrument(codec, attributes, strokes, payload, options);
    if (encoded != EResult::eSuccess)
        return encoded;
    // Flushed so that the stream's pending bytes are in the payload before it is copied into the
    // container.
    payload.Flush();

    // The container as a conversion writes it.
    uint32_t category = FileStream::CMetaData::kNone;
    // With no category record, the header keeps CMetaData::kNone.
    if (const SCategoryAttributes* record = attributes.GetCategory()) {
        category = Pexa::VektSmp::EncodeCategory(static_cast<Pexa::VektSmp::EMainCat>(record->mainCategory),
                                                 record->subCategory);
    }
    const int version = GetBinHdrVersion(codec, static_cast<int>(attributes.GetCommon().GetRevision()));
    // Writes go to the part file; the target is replaced only by the Commit below.
    FileSystem::CPartFile file(path);
    if (!file.IsOpen())
        return EResult::eCannotOpen;
    {
        // The check reads the container as written: the writer stays until then.
        CBinOutputVektFile output(file, FileSystem::CFileType::s_kVSMP, static_cast<unsigned>(version), category);
        output.PutStream(payload);
        // Close writes the header and the CRC footer; a failed write or close yields eCannotOpen
        // before the check runs.
        if (!output.IsOpened() || !output.Close())
            return EResult::eCannotOpen;
        if (check) {
            // The check gets the finished container bytes while the writer is still alive, because
            // GetBytes belongs to the writer.
            const wxString refused = check(file, output.GetBytes());
            if (!refused.empty()) {
                if (rejection)
                    *rejection = refused;
                return EResult::eResultRejected;
            }
        }
    }
    // Reached only after the writer's scope has closed; syncing before committing puts the data on
    // the disk before the target is replaced.
    if (!file.Sync() || !file.Commit())
        return EResult::eCannotOpen;
    return EResult::eSuccess;
}

} // namespace Util
} // namespace Codec
} // namespace Brask
