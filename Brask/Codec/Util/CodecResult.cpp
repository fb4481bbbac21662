/*
 * Builds two lookup tables, one for decoding and one for encoding, that give each result code its
 * user text, and turns a code into that text. Each table is a function-local static, built once on
 * its first call; C++11 makes that first build thread-safe. The text functions look a code up in
 * their table. Codes with no row get the table's default text.
 */
#include "Brask/Codec/Util/CodecResult.h"

namespace Brask {
namespace Codec {
namespace Util {

const SResultTable<EResult>& GetDecodeResultTable()
{
    // This text does two jobs: it is the row text for codes the decoder has no wording for, and it
    // is the default for every other value. So eCancelled and a value such as 42 both read "Decode
    // failed due to unknown error".
    static const char* const kUnknown = "Decode failed due to unknown error";
    // GetText searches the rows in order and returns the first match. A second row for the same
    // code would therefore never be seen.
    static const SResultTable<EResult> kTable{{
                                                  {EResult::eSuccess, "Success"},
                                                  {EResult::eFailed, "Decode failed"},
                                                  {EResult::eCannotOpen, "Unable to open input file"},
                                                  {EResult::eFormatUnknown, "File format not recognized"},
                                                  {EResult::eExpandFailed, kUnknown},
                                                  {EResult::eBandwidthTooLow, kUnknown},
                                                  {EResult::eMultipleSmpInZone, kUnknown},
                                                  {EResult::eCancelled, kUnknown},
                                                  {EResult::eUpToDate, kUnknown},
                                                  {EResult::eInvalidLoop, kUnknown},
                                                  {EResult::eUnsupportedTag, "Unsupported instrument tag"},
                                                  {EResult::eUnsupportedVersion, "Unsupported instrument version"},
                                                  {EResult::eHdrFailed, "Decode of hdr failed"},
                                                  {EResult::eMapFailed, "Decode of map failed"},
                                                  {EResult::eStrokeFailed, "Decode of stroke failed"},
                                                  {EResult::eParamSetFailed, "Decode of param set failed"},
                                                  {EResult::eUnknownFailure, kUnknown},
                                                  {EResult::eResultRejected, kUnknown},
                                                  {EResult::eThreadStartFailed, kUnknown},
                                              },
                                              kUnknown};
    // The returned reference stays valid for the rest of the program, since the table is static.
    return kTable;
}

const SResultTable<EResult>& GetEncodeResultTable()
{
    static const char* const kUnknown = "Unknown encoding failure";
    // The encode table splits the codes the other way round. Here eFormatUnknown and the section
    // codes (eHdrFailed through eParamSetFailed) get the default text, while the encoder codes
    // have their own.
    static const SResultTable<EResult> kTable{
        {
            {EResult::eSuccess, "Encoding succeeded"},
            {EResult::eFailed, "Encoding failed"},
            {EResult::eCannotOpen, "Encoding failed: Unable to open file"},
            {EResult::eFormatUnknown, kUnknown},
            {EResult::eExpandFailed, "Encoding failed to expand"},
            {EResult::eBandwidthTooLow, "Encoding failed: Bandwidth too low"},
            {EResult::eMultipleSmpInZone, "Encoding failed: Multiple samples in zone"},
            {EResult::eCancelled, "Encoding cancelled by user"},
            {EResult::eUpToDate, "Encoding failed: File is up to date"},
            {EResult::eInvalidLoop, "Encoding failed: Invalid loop settings"},
            {EResult::eUnsupportedTag, kUnknown},
            {EResult::eUnsupportedVersion, kUnknown},
            {EResult::eHdrFailed, kUnknown},
            {EResult::eMapFailed, kUnknown},
            {EResult::eStrokeFailed, kUnknown},
            {EResult::eParamSetFailed, kUnknown},
            {EResult::eUnknownFailure, kUnknown},
            {EResult::eResultRejected, "Encoding failed: Result rejected"},
            {EResult::eThreadStartFailed, kUnknown},
        },
        kUnknown};
    return kTable;
}

wxString GetDecodeResultText(EResult result)
{
    // Gives the decode table's default text for any value outside the named codes, e.g.
    // static_cast<EResult>(99).
    return GetDecodeResultTable().GetText(result);
}

wxString GetEncodeResultText(EResult result)
{
    // Works like the decode text function, but uses the encode table and its default "Unknown
    // encoding failure".
    return GetEncodeResultTable().GetText(result);
}

} // namespace Util
} // namespace Codec
} // namespace Brask
