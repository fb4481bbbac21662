// Result codes of the multi-threaded decode and encode drivers, with the user
// texts of each direction. Codec exceptions are translated into these codes by
// the drivers; the single-file transcoder shows the texts as error detail.
//
// Values outside the named ones are valid results too and get each table's
// default text. Pure functions: any thread.
#pragma once

#include <wx/string.h>

#include <vector>

namespace Brask {
namespace Codec {
namespace Util {

enum class EResult : int {
    eSuccess = 0,
    eFailed = 1,              // no more precise code
    eCannotOpen = 2,          // the file cannot be opened (or created)
    eFormatUnknown = 3,       // the codec of the file is not recognised
    eExpandFailed = 4,        // encoder: enlarging blocks does not reach the target depth
    eBandwidthTooLow = 5,     // encoder: bandwidth too low
    eMultipleSmpInZone = 6,   // encoder: several samples in one zone
    eCancelled = 7,           // encoding cancelled
    eUpToDate = 8,            // output file is up to date
    eInvalidLoop = 9,         // invalid loop settings
    eUnsupportedTag = 10,     // unsupported instrument tag
    eUnsupportedVersion = 11, // unsupported instrument version
    eHdrFailed = 12,          // head or common section failed
    eMapFailed = 13,          // map section failed
    eStrokeFailed = 14,       // stroke section failed
    eParamSetFailed = 15,     // parameter set failed
    eUnknownFailure = 16,     // any other decoder failure
    eResultRejected = 17,     // encoder: the result's check refused the complete file
    eThreadStartFailed = -1,  // a worker thread could not be started
};

// The texts of one family of result codes: a row for every code of its enum
// (codes without a text of their own carry the default text), and the default
// text for any other value.
template <class E>
struct SResultTable {
    struct SRow {
        E result;
        const char* text;
    };

    std::vector<SRow> rows;
    const char* otherwise;

    const char* GetText(E result) const
    {
        for (const SRow& row : rows) {
            if (row.result == result)
                return row.text;
        }
        return otherwise;
    }
};

// "Success", "Decode failed", ...; "Decode failed due to unknown error" for
// every value without a text of its own.
const SResultTable<EResult>& GetDecodeResultTable();
wxString GetDecodeResultText(EResult result);
// "Encoding succeeded", "Encoding failed", ...; "Unknown encoding failure" for
// every value without a text of its own.
const SResultTable<EResult>& GetEncodeResultTable();
wxString GetEncodeResultText(EResult result);

} // namespace Util
} // namespace Codec
} // namespace Brask
