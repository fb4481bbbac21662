/*
 * Reads the preset section into the attributes and writes it back. Format 3 holds the SPreset7
 * record, read byte by byte. Formats 1 and 2 hold an SPreset5 record, which Convert turns into a
 * newly added SPreset7. Write puts nothing, not even a header, when there is no preset.
 */
#include "Brask/Codec/VQ1/VQ1SectionPreset.h"

namespace Brask {
namespace Codec {
namespace VQ1 {

using namespace Pexa::VektSmp;

const SSectionHeader& CSectionPreset::GetHdr(EFormat format) const
{
    switch (format) {
    case kFormat1: return kSecPreset_f1;
    case kFormat2: return kSecPreset_f2;
    default: return kSecPreset_f3;
    }
}

ESectionResult CSectionPreset::Read(const SCodec& codec, const SMetric& metric, const CBinStream& stream)
{
    CAttributes* a = GetA();
    if (a == nullptr)
        return kSectionBadFormat;
    const EFormat format = codec.format;
    CSectionIterator it(format, stream);
    const ESectionResult r = Seek(it, GetHdr(format));
    if (r != kSectionOk)
        return r;

    CScopedSectionReader reader(metric, stream, it.GetSize());
    if (format == kFormat3) {
        // Each parameter is one byte widened to uint32_t, so the section must hold kParamCnt
        // bytes.
        if (!reader.Has(SPreset7::kParamCnt))
            return kSectionBadSize;
        SPreset7* preset = a->AddPreset();
        for (uint32_t& p : preset->param)
            p = stream.GetU8();
    } else {
        if (!reader.Has(SPreset5::kParamCnt))
            return kSectionBadSize;
        SPreset5 old;
        for (uint32_t& p : old.param)
            p = stream.GetU8();
        // The old record is read into a local and converted into a freshly added preset.
        Convert(old, *a->AddPreset());
    }
    return kSectionOk;
}

void CSectionPreset::Write(const SCodec& codec, const SMetric& metric, CBinStream* stream) const
{
    const SPreset7* preset = GetA()->GetPreset();
    if (preset == nullptr)
        return;
    CScopedSectionWriter writer(codec, metric, GetHdr(codec.format), stream);
    if (codec.format == kFormat3) {
        for (uint32_t p : preset->param)
            stream->PutU8(static_cast<uint8_t>(p));
    }
}

} // namespace VQ1
} // namespace Codec
} // namespace Brask
