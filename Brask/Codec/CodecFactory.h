// Codec factories: the identity of an input stream, and an encoder or decoder
// for an identity. Formats 1, 2 and 3 get the VQ1 codec; any other identity
// gets the null codec, so the factories never fail.
//
// Threads: called on the GUI thread before any stroke job starts.
#pragma once

#include "Brask/Codec/Attributes.h"
#include "Brask/Codec/BinStream.h"
#include "Brask/Codec/SmpCodec.h"

#include <memory>

namespace Brask {
namespace Codec {

// The stream's format and metric, or the default identity (0, 0) for a stream
// that is not recognised. The stream position is unchanged.
SCodec ProbeCodec(const CBinStream& stream);

std::unique_ptr<CSmpEncode> CreateEncoder(const SCodec& codec, const SEncodeAttributes& attributes,
                                          CProgress& progress);
std::unique_ptr<CSmpDecode> CreateDecoder(const SCodec& codec, const SDecodeAttributes& attributes);

} // namespace Codec
} // namespace Brask
