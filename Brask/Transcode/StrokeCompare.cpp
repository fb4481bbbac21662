#include "Brask/Transcode/StrokeCompare.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Brask/Codec/VQ1/VQ1Codec.h"

namespace Brask {
namespace Transcode {

using Codec::CSmpInput;
using Codec::CSmpStream;
using Codec::SStrokeAttributes;
using Codec::VQ1::SMetric;

namespace {

// The playback timeline of a decoded stroke: its samples up to the loop end,
// then the loop [loop begin, loop end) repeated. Positions the stream does not
// hold read as silence, so a damaged boundary never reads outside it.
class CTimeline {
public:
    explicit CTimeline(const CSmpStream& s)
        : m_s(s),
          m_end(s.GetEnd()),
          m_loopBegin(s.GetLoopBegin()),
          m_loopLen(int64_t(s.GetLoopEnd()) - s.GetLoopBegin()),
          m_length(s.GetLength())
    {
    }

    int At(int64_t p) const
    {
        // Folded like the encoder's input folds its timeline: past the loop
        // end back into the loop (which for a short one-shot may begin before
        // the first sample; those positions are silence).
        if (p >= m_end) {
            if (m_loopLen <= 0)
                return 0;
            p = m_loopBegin + (p - m_loopBegin) % m_loopLen;
        }
        if (p < 0 || p >= m_length)
            return 0;
        return m_s[static_cast<unsigned>(p)];
    }

    // Fills out[0, n) with the positions [p, p + n): the stream's samples in
    // runs (one bulk read each), silence where the stream holds none.
    void Fill(int64_t p, int* out, int n) const
    {
        int i = 0;
        while (i < n) {
            int64_t q = p + i;
            int64_t run = n - i;
            if (q >= m_end) {
                if (m_loopLen <= 0) {
                    std::fill(out + i, out + n, 0);
                    return;
                }
                q = m_loopBegin + (q - m_loopBegin) % m_loopLen;
                run = std::min(run, m_loopBegin + m_loopLen - q);
            } else {
                run = std::min(run, m_end - q);
            }
            if (q < 0 || q >= m_length) {
                if (q < 0)
                    run = std::min(run, -q);
                std::fill(out + i, out + i + run, 0);
            } else {
                run = std::min(run, m_length - q);
                m_s.ReadAt(out + i, static_cast<unsigned>(run), static_cast<unsigned>(q));
            }
            i += static_cast<int>(run);
        }
    }

    int64_t End() const { return m_end; }
    int64_t LoopBegin() const { return m_loopBegin; }
    int64_t LoopLen() const { return m_loopLen; }

private:
    const CSmpStream& m_s;
    int64_t m_end;
    int64_t m_loopBegin;
    int64_t m_loopLen;
    int64_t m_length;
};

// A stroke id is stored as an unsigned 32-bit value; the model keeps it in an int.
unsigned StrokeId(const SStrokeAttributes& attr)
{
    return static_cast<uint32_t>(attr.GetID());
}

wxString StrokeText(const SStrokeAttributes& attr)
{
    return wxString::Format("stroke %u: ", StrokeId(attr));
}

// First position in [0, count) where the result differs from the source
// shifted by `shift`; count when none does. Compared in pieces, so that the
// loop over the samples is a plain one.
int64_t FirstDifference(const CTimeline& src, const CTimeline& res, int shift, int64_t count)
{
    constexpr int kPiece = 4096;
    int a[kPiece];
    int b[kPiece];
    for (int64_t p = 0; p < count; p += kPiece) {
        const int n = static_cast<int>(std::min<int64_t>(kPiece, count - p));
        res.Fill(p, a, n);
        src.Fill(p, b, n);
        if (shift != 0) {
            for (int k = 0; k < n; ++k)
                b[k] = CSmpInput::S_Shift(b[k], shift);
        }
        if (std::memcmp(a, b, static_cast<size_t>(n) * sizeof(int)) != 0)
            return p + (std::mismatch(a, a + n, b).first - a);
    }
    return count;
}

} // namespace

std::vector<int> CandidateShifts(const CSmpStream& source)
{
    std::vector<int> shifts{0};
    const int peakWidth = CSmpInput::S_Width(source.GetSrcPeak());
    const int bitDepth = source.GetSrcBitDepth();
    for (int depth = SMetric::kNomTgtBitDepth; depth >= SMetric::kMinTgtBitDepth; --depth) {
        for (const int shift : {depth < bitDepth ? depth - bitDepth : 0, depth < peakWidth ? depth - peakWidth : 0}) {
            if (std::find(shifts.begin(), shifts.end(), shift) == shifts.end())
                shifts.push_back(shift);
        }
    }
    return shifts;
}

wxString CompareStroke(const SStrokeAttributes& srcAttr, const CSmpStream& src, const SStrokeAttributes& resAttr,
                       const CSmpStream& res)
{
    const wxString stroke = StrokeText(srcAttr);
    if (resAttr.GetID() != srcAttr.GetID())
        return stroke + wxString::Format("the result holds stroke %u in its place", StrokeId(resAttr));
    const int channels = src.GetChannelCnt();
    if (res.GetChannelCnt() != channels)
        return stroke + wxString::Format("%d channels, the source has %d", res.GetChannelCnt(), channels);
    if (res.GetSampleRate() != src.GetSampleRate())
        return stroke +
            wxString::Format("sample rate %d Hz, the source has %d Hz", res.GetSampleRate(), src.GetSampleRate());
    if (resAttr.GetRootKey() != srcAttr.GetRootKey())
        return stroke + wxString::Format("root key %d, the source has %d", resAttr.GetRootKey(), srcAttr.GetRootKey());
    if (resAttr.IsLoop() != srcAttr.IsLoop())
        return stroke +
            (resAttr.IsLoop() ? wxString("looped, the source is a one-shot")
                              : wxString("a one-shot, the source is looped"));
    const int frameDiv = channels > 0 ? channels : 1;
    if (res.GetSecondStart() != src.GetSecondStart())
        return stroke +
            wxString::Format("second start at frame %d, the source has %d", res.GetSecondStart() / frameDiv,
                             src.GetSecondStart() / frameDiv);

    // A result holds what it plays: its boundaries fall on whole frames and
    // every sample up to its loop end is there. (A source may be damaged;
    // its missing samples are compared as silence.)
    if (res.GetLoopBegin() % frameDiv != 0 || res.GetLoopEnd() % frameDiv != 0)
        return stroke +
            wxString::Format("loop %d..%d begins or ends inside a frame (samples of %d channels)", res.GetLoopBegin(),
                             res.GetLoopEnd(), frameDiv);
    if (res.GetLoopEnd() < 0 || static_cast<int64_t>(res.GetLoopEnd()) > static_cast<int64_t>(res.GetLength()))
        return stroke +
            wxString::Format("ends at frame %d, but holds %u frames", res.GetLoopEnd() / frameDiv,
                             res.GetLength() / static_cast<unsigned>(frameDiv));

    const CTimeline s(src);
    const CTimeline r(res);
    int64_t count;
    if (srcAttr.IsLoop()) {
        // Both timelines repeat from the later loop begin on; when the
        // result's loop is a whole number of source loops, agreeing over one
        // result loop from there means agreeing forever.
        if (s.LoopLen() <= 0 || r.LoopLen() <= 0 || r.LoopLen() % s.LoopLen() != 0)
            return stroke +
                wxString::Format("loop of %lld frames, the source has %lld",
                                 static_cast<long long>(r.LoopLen() / frameDiv),
                                 static_cast<long long>(s.LoopLen() / frameDiv));
        count = std::max({s.End(), r.End(), std::max(s.LoopBegin(), r.LoopBegin()) + r.LoopLen()});
    } else {
        // A one-shot plays its samples and then, like every stroke, its short
        // end loop. The encoder may lengthen a short segment with samples of
        // that timeline: all of the result must follow it.
        if (r.End() < s.End())
            return stroke +
                wxString::Format("%lld frames long, the source has %lld", static_cast<long long>(r.End() / frameDiv),
                                 static_cast<long long>(s.End() / frameDiv));
        count = r.End();
    }

    // The shift that explains the longest run of samples wins; its first
    // difference, if any, is the one reported.
    int bestShift = 0;
    int64_t bestRun = -1;
    for (const int shift : CandidateShifts(src)) {
        const int64_t run = FirstDifference(s, r, shift, count);
        if (run > bestRun) {
            bestRun = run;
            bestShift = shift;
        }
        if (run == count)
            break;
    }
    if (bestRun < count) {
        const long long frame = static_cast<long long>(bestRun / frameDiv);
        const int channel = static_cast<int>(bestRun % frameDiv) + 1;
        return stroke +
            wxString::Format("frame %lld, channel %d is %d, the source has %d", frame, channel, r.At(bestRun),
                             CSmpInput::S_Shift(s.At(bestRun), bestShift));
    }
    return wxString();
}

} // namespace Transcode
} // namespace Brask
