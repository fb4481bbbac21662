#include "cli/DemoInstruments.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

#include "Pexa/SampCategory.h"

namespace VektoraCli {

using namespace Brask::Codec;
using Pexa::VektSmp::EMainCat;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kFullScale = 8191.0; // largest 14-bit value

double KeyFrequency(int key)
{
    return 440.0 * std::pow(2.0, (key - 69) / 12.0);
}

// Deterministic noise in [-1, 1): the demo files are the same on every run.
class CNoise {
public:
    explicit CNoise(uint32_t seed) : m_state(seed ? seed : 1u) {}
    double Next()
    {
        m_state = m_state * 1664525u + 1013904223u;
        return static_cast<double>(m_state >> 8) / 8388608.0 - 1.0;
    }

private:
    uint32_t m_state;
};

// Frame value of each channel at frame i, in [-1, 1].
using FrameFunction = std::function<void(int frame, double* out)>;

// Renders frames into a sample stream (interleaved, 14-bit), with the given
// boundaries in frames; loopBegin < 0 makes a one-shot.
SSynthStroke Render(int id, int rootKey, int channels, int frames, int secondStart, int loopBegin,
                    const FrameFunction& fn)
{
    SSynthStroke stroke;
    stroke.attributes.SetID(id);
    stroke.attributes.SetRootKey(rootKey);
    stroke.attributes.EnableLoop(loopBegin >= 0);
    stroke.samples.reset(new CSmpStreamMemory);
    CSmpStreamMemory& s = *stroke.samples;
    int peak = 0;
    double frame[2] = {0.0, 0.0};
    for (int i = 0; i < frames; ++i) {
        fn(i, frame);
        for (int c = 0; c < channels; ++c) {
            const double v = std::clamp(frame[c], -1.0, 1.0) * kFullScale;
            const int sample = static_cast<int>(std::lround(v));
            s << sample;
            if (std::abs(sample) > std::abs(peak))
                peak = sample;
        }
    }
    SSmpAttributes a;
    a.sampleRate = kDemoSampleRate;
    a.channelCnt = channels;
    a.srcBitDepth = kDemoBitDepth;
    a.secondStart = secondStart * channels;
    a.loopEnd = frames * channels;
    // A one-shot's loop is empty: the encoder reads nothing past its end.
    a.loopBegin = loopBegin >= 0 ? loopBegin * channels : a.loopEnd;
    a.srcPeak = peak;
    s.SetAttributes(a);
    return stroke;
}

// A struck string: stretched partials, each decaying faster than the one below.
SSynthStroke PianoStroke(int id, int key)
{
    const double f0 = KeyFrequency(key);
    const int frames = kDemoSampleRate * 6 / 10;
    return Render(id, key, 1, frames, 0, -1, [f0](int i, double* out) {
        const double t = static_cast<double>(i) / kDemoSampleRate;
        const double attack = std::min(1.0, t / 0.004);
        double v = 0.0;
        for (int n = 1; n <= 8; ++n) {
            const double f = f0 * n * std::sqrt(1.0 + 0.0004 * n * n);
            if (f > kDemoSampleRate / 2.2)
                break;
            v += std::sin(2.0 * kPi * f * t) * std::exp(-t * (2.5 + 1.8 * n)) / (n * 1.3);
        }
        // Fade the last 20 ms so the one-shot ends in silence.
        const double end = static_cast<double>(kDemoSampleRate * 6 / 10) / kDemoSampleRate;
        const double release = std::min(1.0, (end - t) / 0.02);
        out[0] = 0.55 * attack * release * v;
    });
}

// Two detuned sawtooth voices per channel, band-limited by summing partials.
// Every partial frequency is a whole number of cycles per loop, so the loop
// (of loopFrames, after the attack) is seamless and the voices beat gently.
SSynthStroke StringStroke(int id, int key, int secondStart)
{
    const int loopFrames = kDemoSampleRate / 2; // 2 Hz resolution
    const int attackFrames = kDemoSampleRate / 4;
    const double step = static_cast<double>(kDemoSampleRate) / loopFrames;
    const double base = std::round(KeyFrequency(key) / step) * step;
    const int frames = attackFrames + loopFrames;
    return Render(id, key, 2, frames, secondStart, attackFrames, [=](int i, double* out) {
        const double t = static_cast<double>(i) / kDemoSampleRate;
        const double env = i < attackFrames ? std::sin(0.5 * kPi * i / attackFrames) : 1.0;
        for (int c = 0; c < 2; ++c) {
            double v = 0.0;
            // Voice detunes differ per channel (in whole loop cycles): a wide ensemble.
            const double detunes[2] = {0.0, step * (c == 0 ? 1.0 : -1.0)};
            for (const double d : detunes) {
                for (int n = 1; n <= 10; ++n) {
                    const double f = (base + d) * n;
                    if (f > kDemoSampleRate / 2.5)
                        break;
                    v += std::sin(2.0 * kPi * f * t + 0.7 * n + c) / n;
                }
            }
            out[c] = 0.16 * env * v;
        }
    });
}

// Drawbar organ: a few harmonics at fixed levels, with a short key click.
SSynthStroke OrganStroke(int id, int key)
{
    const int loopFrames = kDemoSampleRate / 5; // 5 Hz resolution
    const int attackFrames = kDemoSampleRate / 10;
    const double step = static_cast<double>(kDemoSampleRate) / loopFrames;
    // Twice the step: the sub-octave drawbar (half the base) must fit the loop too.
    const double base = std::round(KeyFrequency(key) / (2.0 * step)) * 2.0 * step;
    const int frames = attackFrames + loopFrames;
    static const double kDrawbars[][2] = {{0.5, 0.6}, {1, 1.0}, {2, 0.7}, {3, 0.45}, {4, 0.35}, {6, 0.2}, {8, 0.15}};
    return Render(id, key, 1, frames, 0, attackFrames, [=](int i, double* out) {
        const double t = static_cast<double>(i) / kDemoSampleRate;
        const double env = std::min(1.0, t / 0.008);
        double v = 0.0;
        for (const auto& bar : kDrawbars) {
            const double f = base * bar[0];
            if (f < kDemoSampleRate / 2.5)
                v += bar[1] * std::sin(2.0 * kPi * f * t);
        }
        const double click =
            i < attackFrames / 8 ? 0.15 * std::sin(2.0 * kPi * 3200.0 * t) * (1.0 - 8.0 * i / attackFrames) : 0.0;
        out[0] = 0.28 * env * v + click;
    });
}

SSynthStroke KickStroke(int id)
{
    const int frames = kDemoSampleRate * 4 / 10;
    return Render(id, 36, 1, frames, 0, -1, [frames](int i, double* out) {
        const double t = static_cast<double>(i) / kDemoSampleRate;
        // The pitch falls from 160 Hz to 45 Hz; the phase is the integral of it.
        const double phase = 2.0 * kPi * (45.0 * t + (115.0 / 30.0) * (1.0 - std::exp(-30.0 * t)));
        const double fade = std::min(1.0, static_cast<double>(frames - i) / (kDemoSampleRate * 0.02));
        out[0] = 0.9 * std::sin(phase) * std::exp(-t * 7.0) * fade;
    });
}

SSynthStroke SnareStroke(int id)
{
    const int frames = kDemoSampleRate * 3 / 10;
    auto noise = std::make_shared<CNoise>(12345u);
    auto low = std::make_shared<double>(0.0);
    return Render(id, 38, 2, frames, 0, -1, [=](int i, double* out) {
        const double t = static_cast<double>(i) / kDemoSampleRate;
        const double fade = std::min(1.0, static_cast<double>(frames - i) / (kDemoSampleRate * 0.02));
        const double body = std::sin(2.0 * kPi * 185.0 * t) * std::exp(-t * 25.0);
        const double n0 = noise->Next();
        const double n1 = noise->Next();
        // A gentle low-pass takes the edge off the noise.
        *low += 0.45 * (0.5 * (n0 + n1) - *low);
        const double rattle = std::exp(-t * 14.0);
        out[0] = fade * (0.45 * body + 0.5 * rattle * (0.7 * *low + 0.3 * n0));
        out[1] = fade * (0.45 * body + 0.5 * rattle * (0.7 * *low + 0.3 * n1));
    });
}

SSynthStroke HatStroke(int id)
{
    const int frames = kDemoSampleRate * 15 / 100;
    auto noise = std::make_shared<CNoise>(987654u);
    auto prev = std::make_shared<double>(0.0);
    return Render(id, 42, 1, frames, 0, -1, [=](int i, double* out) {
        const double t = static_cast<double>(i) / kDemoSampleRate;
        const double n = noise->Next();
        const double high = n - *prev; // a first difference: mostly high frequencies
        *prev = n;
        const double fade = std::min(1.0, static_cast<double>(frames - i) / (kDemoSampleRate * 0.01));
        out[0] = 0.3 * high * std::exp(-t * 40.0) * fade;
    });
}

// One zone per stroke, as formats 1 and 2 keep their key map.
void AddStrokesToMap(CAttributes& attr, const std::vector<SSynthStroke>& strokes, int noteExtend,
                     Pexa::VektSmp::EZoneMode mode)
{
    SMapAttributes& map = attr.AddMap();
    for (const SSynthStroke& s : strokes) {
        SMapAttributes::SZoneParams zone(static_cast<unsigned>(s.attributes.GetRootKey()));
        zone.SetNoteExtend(noteExtend);
        zone.SetZoneMode(mode);
        map.AddZone(zone);
        map.AddStroke(SMapAttributes::SStrokeParams(s.attributes.GetID()));
    }
}

SSynthInstrument Make(const wxString& fileName, int format)
{
    SSynthInstrument in;
    in.fileName = fileName;
    in.codec = SCodec(static_cast<Pexa::VektSmp::EFormat>(format), Pexa::VektSmp::kMetricFreescale);
    // No preset: formats 1 and 2 store the old 9-parameter form, which the
    // program only reads (its writer puts an empty section for them).
    in.attributes.reset(new CAttributes);
    return in;
}

void SetCategory(CAttributes& attr, int main, uint8_t sub)
{
    SCategoryAttributes* cat = attr.AddCategory();
    cat->mainCategory = main;
    cat->subCategory = sub;
}

} // namespace

std::vector<SSynthInstrument> MakeDemoInstruments()
{
    std::vector<SSynthInstrument> set;

    // Format 1: names and revision come from the file name alone.
    {
        SSynthInstrument in = Make("Demo_Piano_Soft 1.5.vsmp", 1);
        in.attributes->AddCommon().SetEditorVersion(2, 17);
        in.strokes.push_back(PianoStroke(1, 48));
        in.strokes.push_back(PianoStroke(2, 60));
        in.strokes.push_back(PianoStroke(3, 72));
        AddStrokesToMap(*in.attributes, in.strokes, 6, Pexa::VektSmp::kZoneMode1);
        SProgramAttributes* program = in.attributes->AddProgram();
        program->SetName("Soft Piano");
        program->SetType(1);
        program->SetCategory(8);
        set.push_back(std::move(in));
    }
    {
        SSynthInstrument in = Make("Demo_Strings_Ensemble 1.2.vsmp", 1);
        in.attributes->AddCommon().SetEditorVersion(2, 17);
        in.strokes.push_back(StringStroke(1, 55, kDemoSampleRate / 10));
        in.strokes.push_back(StringStroke(2, 67, 0));
        AddStrokesToMap(*in.attributes, in.strokes, 6, Pexa::VektSmp::kZoneMode1);
        SMapAttributes& map = in.attributes->AddMap();
        map.SetGlobalLevel(-1.5);
        map.SetNoteDetune(67, 4);
        in.attributes->AddProgram()->SetName("Warm Strings");
        set.push_back(std::move(in));
    }
    // Format 2: names, flag and revision live in the common section.
    {
        SSynthInstrument in = Make("Demo_Organ_Drawbar.vsmp", 2);
        SCommonAttributes& common = in.attributes->AddCommon();
        common.SetName("Demo", "Organ", "Drawbar", false);
        common.SetRevision(12);
        common.SetEditorVersion(3, 4);
        in.strokes.push_back(OrganStroke(1, 48));
        in.strokes.push_back(OrganStroke(2, 60));
        in.strokes.push_back(OrganStroke(3, 72));
        AddStrokesToMap(*in.attributes, in.strokes, 6, Pexa::VektSmp::kZoneMode1);
        SetCategory(*in.attributes, 6, 3); // Organ Tonewheel
        set.push_back(std::move(in));
    }
    {
        SSynthInstrument in = Make("Demo_Kit_Small.vsmp", 2);
        SCommonAttributes& common = in.attributes->AddCommon();
        common.SetName("Demo", "Kit", "Small", false);
        common.SetRevision(3);
        common.SetEditorVersion(3, 4);
        in.strokes.push_back(KickStroke(1));
        in.strokes.push_back(SnareStroke(2));
        in.strokes.push_back(HatStroke(3));
        AddStrokesToMap(*in.attributes, in.strokes, 0, Pexa::VektSmp::kZoneMode2);
        SMapAttributes& map = in.attributes->AddMap();
        map.SetNoteLevel(42, -4.0);
        SetCategory(*in.attributes, 2, 2); // Drums Electric
        set.push_back(std::move(in));
    }
    return set;
}

} // namespace VektoraCli
