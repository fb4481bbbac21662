/*
 * Maps a codec identity to a codec: formats 1, 2 and 3 get the VQ1 encoder or decoder, and any
 * other identity gets a Void object whose operations do nothing; ProbeCodec leaves recognition to
 * the VQ1 reader.
 */
#include "Brask/Codec/CodecFactory.h"

#include "Brask/Codec/VQ1/VQ1Decode.h"
#include "Brask/Codec/VQ1/VQ1Encode.h"
#include "Brask/Codec/VQ1/VQ1SectionVSMP.h"

namespace Brask {
namespace Codec {

namespace {

bool IsVQ1(const SCodec& codec)
{
    return codec.format == Pexa::VektSmp::kFormat1 || codec.format == Pexa::VektSmp::kFormat2 ||
        codec.format == Pexa::VektSmp::kFormat3;
}

} // namespace

SCodec ProbeCodec(const CBinStream& stream)
{
    SCodec codec;
    // On a failed probe a fresh default identity is returned rather than whatever the probe left
    // in codec.
    if (!VQ1::ProbeFormat(stream, &codec))
        return SCodec();
    return codec;
}

std::unique_ptr<CSmpEncode> CreateEncoder(const SCodec& codec, const SEncodeAttributes& attributes, CProgress& progress)
{
    if (IsVQ1(codec))
        return std::unique_ptr<CSmpEncode>(new VQ1::CEncode(codec, attributes, progress));
    return std::unique_ptr<CSmpEncode>(new Void::CEncode);
}

std::unique_ptr<CSmpDecode> CreateDecoder(const SCodec& codec, const SDecodeAttributes& attributes)
{
    if (IsVQ1(codec))
        return std::unique_ptr<CSmpDecode>(new VQ1::CDecode(attributes));
    return std::unique_ptr<CSmpDecode>(new Void::CDecode);
}

} // namespace Codec
} // namespace Brask
