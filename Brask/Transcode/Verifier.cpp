#include "Brask/Transcode/Verifier.h"

#include "Brask/Thread/ThreadHandler.h"
#include "Brask/Transcode/StrokeCompare.h"
#include "Brask/Thread/StopRequest.h"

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

wxString VerifyResult(const SWrittenResult& result,
                      const std::function<void(Codec::Util::SInstrument& decoded)>& inspect)
{
    // The strokes are decoded and compared on the idle workers too: the
    // conversion waits for its check.
    const Codec::Util::CStrokeJobRunner runner = [](size_t count, const std::function<void(size_t)>& job) {
        Thread::RunJobsOnWorkers(count, job);
    };
    Codec::Util::SInstrument decoded;
    const Codec::Util::EResult read = Codec::Util::ReadInstrument(result.file, decoded, nullptr, nullptr, runner);
    if (read != Codec::Util::EResult::eSuccess)
        return Codec::Util::GetDecodeResultText(read);
    if (inspect)
        inspect(decoded);
    const Codec::Util::CStrokeIOVector strokes = decoded.GetStrokeIO();
    if (strokes.size() != result.strokes.size())
        return CompareStrokes(result.strokes, strokes);
    // Each stroke's first difference; the first stroke's that has one is the answer.
    std::vector<wxString> differences(strokes.size());
    std::vector<std::exception_ptr> errors(strokes.size());
    Thread::RunJobsOnWorkers(strokes.size(), [&](size_t i) {
        const Codec::Util::CStrokeIO& s = *result.strokes[i];
        const Codec::Util::CStrokeIO& r = *strokes[i];
        try {
            if (!s.GetStrokeAttr() || !s.GetSmpStream() || !r.GetStrokeAttr() || !r.GetSmpStream())
                differences[i] = wxString::Format("stroke %zu is missing", i + 1);
            else
                differences[i] =
                    CompareStroke(*s.GetStrokeAttr(), *s.GetSmpStream(), *r.GetStrokeAttr(), *r.GetSmpStream());
        } catch (...) {
            errors[i] = std::current_exception();
        }
    });
    for (size_t i = 0; i < strokes.size(); ++i) {
        if (errors[i])
            std::rethrow_exception(errors[i]); // as if compared one after another
        if (!differences[i].empty())
            return differences[i];
    }
    return wxString();
}

} // namespace Transcode
} // namespace Brask
