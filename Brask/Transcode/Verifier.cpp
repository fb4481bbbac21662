#include "Brask/Transcode/Verifier.h"

#include "Brask/Transcode/StrokeCompare.h"
#include "Brask/Thread/StopRequest.h"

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
    Codec::Util::SInstrument decoded;
    const Codec::Util::EResult read = Codec::Util::ReadInstrument(result.file, decoded);
    if (read != Codec::Util::EResult::eSuccess)
        return Codec::Util::GetDecodeResultText(read);
    if (inspect)
        inspect(decoded);
    return CompareStrokes(result.strokes, decoded.GetStrokeIO());
}

} // namespace Transcode
} // namespace Brask
