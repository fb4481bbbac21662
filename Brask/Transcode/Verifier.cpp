#include "Brask/Transcode/Verifier.h"

#include "Brask/Thread/ThreadHandler.h"
#include "Brask/Transcode/StrokeCompare.h"
#include "Brask/Thread/StopRequest.h"

#include <wx/filename.h>

#include <exception>
#include <vector>

namespace Brask {
namespace Transcode {

wxString CompareStrokes(const Codec::Util::CStrokeIOVector& source, const Codec::Util::CStrokeIOVector& result)
{
    if (result.size() != source.size())
        return wxString::Format("%zu strokes, the source has %zu", result.size(), source.size());
    for (size_t i = 0; i < source.size(); ++i) {
        // A stop of the process rejects the result unproven.
        if (Thread::IsStopRequested())
            return "stopped";
        const Codec::Util::CStrokeIO& s = *source[i];
        const Codec::Util::CStrokeIO& r = *result[i];
        if (!s.GetStrokeAttr() || !s.GetSmpStream() || !r.GetStrokeAttr() || !r.GetSmpStream())
            return wxString::Format("stroke %zu is missing", i + 1);
        const wxString difference =
            CompareStroke(*s.GetStrokeAttr(), *s.GetSmpStream(), *r.GetStrokeAttr(), *r.GetSmpStream());
        if (!difference.empty())
            return difference;
    }
    return wxString();
}

wxString VerifyResult(const SWrittenResult& result, const Codec::Util::CStrokeSink& inspect)
{
    // The strokes are decoded and compared on the idle workers too: the
    // conversion waits for its check.
    const Codec::Util::CStrokeJobRunner runner = [](size_t count, const std::function<void(size_t)>& job) {
        Thread::RunJobsOnWorkers(count, job);
    };
    // Each result stroke is compared in its decode job and its samples freed
    // there: beside the source, only the strokes at work are held. Each
    // stroke's first difference is kept; the first stroke's that has one is
    // the answer.
    const size_t count = result.strokes.size();
    std::vector<wxString> differences(count);
    std::vector<std::exception_ptr> errors(count);
    Codec::Util::SInstrument decoded;
    const Codec::Util::CStrokeSink compare = [&](size_t i, Codec::Util::SStroke& stroke) {
        try {
            // Another count is reported once the decode is done.
            if (decoded.strokes.size() == count) {
                if (inspect)
                    inspect(i, stroke);
                const Codec::Util::CStrokeIO& s = *result.strokes[i];
                if (!s.GetStrokeAttr() || !s.GetSmpStream())
                    differences[i] = wxString::Format("stroke %zu is missing", i + 1);
                else
                    differences[i] =
                        CompareStroke(*s.GetStrokeAttr(), *s.GetSmpStream(), *stroke.attributes, *stroke.samples);
                // The source's audio goes too where the conversion allows it:
                // the check of a large file then holds less and less of it.
                if (result.sourceDisposable && s.GetSmpStream())
                    s.GetSmpStream()->ReleaseSamples();
            }
        } catch (...) {
            errors[i] = std::current_exception();
        }
        stroke.samples.reset();
    };
    const Codec::Util::EResult read = Codec::Util::ReadInstrument(
        result.bytes, wxFileName(result.file.GetTargetPath()).GetName(), decoded, nullptr, nullptr, runner, compare);
    if (read != Codec::Util::EResult::eSuccess)
        return Codec::Util::GetDecodeResultText(read);
    if (decoded.strokes.size() != count)
        return CompareStrokes(result.strokes, decoded.GetStrokeIO());
    for (size_t i = 0; i < count; ++i) {
        if (errors[i])
            std::rethrow_exception(errors[i]); // as if compared one after another
        if (!differences[i].empty())
            return differences[i];
    }
    return wxString();
}

CResultCheck GetVerifyingCheck()
{
    return [](const SWrittenResult& result) { return VerifyResult(result); };
}

} // namespace Transcode
} // namespace Brask
