/*
 * Checks a conversion by decoding the written result and then the source from disk and comparing
 * their strokes with the core's comparison. A result that cannot be read, a source that cannot be
 * read again, and any difference all return a text starting with kPrefix.
 */
#include "cli/Verifier.h"

#include "Brask/Transcode/Verifier.h"
#include "cli/InstrumentReader.h"

namespace VektoraCli {

namespace {

const char* const kPrefix = "Verify error: ";

} // namespace

wxString CompareInstruments(const SDecodedInstrument& source, const SDecodedInstrument& result)
{
    return Brask::Transcode::CompareStrokes(source.GetStrokeIO(), result.GetStrokeIO());
}

wxString VerifyConversion(const wxString& source, const wxString& written, const wxString& /*target*/)
{
    wxString error;
    SDecodedInstrument result;
    // The result is read first, so a damaged output is reported without reading the source.
    if (!ReadInstrument(written, result, error))
        return kPrefix + error;
    SDecodedInstrument original;
    if (!ReadInstrument(source, original, error))
        return kPrefix + wxString("the source could not be read again: ") + error;
    const wxString difference = CompareInstruments(original, result);
    return difference.empty() ? wxString() : kPrefix + difference;
}

} // namespace VektoraCli
