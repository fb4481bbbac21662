#include "Brask/Codec/Util/CodecResult.h"

namespace Brask {
namespace Codec {
namespace Util {

wxString GetDecodeResultText(EResult result)
{
    switch (result) {
    case eSuccess: return "Success";
    case eFailed: return "Decode failed";
    case eCannotOpen: return "Unable to open input file";
    case eFormatUnknown: return "File format not recognized";
    case eUnsupportedTag: return "Unsupported instrument tag";
    case eUnsupportedVersion: return "Unsupported instrument version";
    case eHdrFailed: return "Decode of hdr failed";
    case eMapFailed: return "Decode of map failed";
    case eStrokeFailed: return "Decode of stroke failed";
    case eParamSetFailed: return "Decode of param set failed";
    default: return "Decode failed due to unknown error";
    }
}

wxString GetEncodeResultText(EResult result)
{
    switch (result) {
    case eSuccess: return "Encoding succeeded";
    case eFailed: return "Encoding failed";
    case eCannotOpen: return "Encoding failed: Unable to open file";
    case eExpandFailed: return "Encoding failed to expand";
    case eBandwidthTooLow: return "Encoding failed: Bandwidth too low";
    case eMultipleSmpInZone: return "Encoding failed: Multiple samples in zone";
    case eCancelled: return "Encoding cancelled by user";
    case eUpToDate: return "Encoding failed: File is up to date";
    case eInvalidLoop: return "Encoding failed: Invalid loop settings";
    case eTooManyZones: return "Encoding failed: More than 255 zones";
    case eFillTooLarge: return "Encoding failed: Meta fill over 256 MiB";
    default: return "Unknown encoding failure";
    }
}

} // namespace Util
} // namespace Codec
} // namespace Brask
