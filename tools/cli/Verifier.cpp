#include "cli/Verifier.h"

#include <cstdlib>

#include <wx/filename.h>

#include "cli/InstrumentReader.h"
#include "cli/StrokeCompare.h"

namespace VektoraCli {

namespace {

const char* const kPrefix = "Verify error: ";

// The test hook: one sample of the named result changes by one step.
void CorruptForTest(const wxString& target, SDecodedInstrument& result)
{
    const char* name = std::getenv("VEKTORA_TEST_CORRUPT_RESULT");
    if (!name || wxFileName(target).GetFullName() != wxString::FromUTF8(name) || result.strokes.empty())
        return;
    Brask::Codec::CSmpStream& s = *result.strokes.front().samples;
    if (s.GetEnd() > 0) {
        const unsigned middle = static_cast<unsigned>(s.GetEnd() / 2);
        s[middle] = s[middle] + 1;
    }
}

} // namespace

wxString CompareInstruments(const SDecodedInstrument& source, const SDecodedInstrument& result)
{
    if (result.strokes.size() != source.strokes.size())
        return wxString::Format("%zu strokes, the source has %zu", result.strokes.size(), source.strokes.size());
    for (size_t i = 0; i < source.strokes.size(); ++i) {
        const wxString difference = CompareStroke(*source.strokes[i].attributes, *source.strokes[i].samples,
                                                  *result.strokes[i].attributes, *result.strokes[i].samples);
        if (!difference.empty())
            return difference;
    }
    return wxString();
}

wxString VerifyConversion(const wxString& source, const wxString& written, const wxString& target)
{
    wxString error;
    SDecodedInstrument result;
    if (!ReadInstrument(written, result, error))
        return kPrefix + error;
    CorruptForTest(target, result);
    SDecodedInstrument original;
    if (!ReadInstrument(source, original, error))
        return kPrefix + wxString("the source could not be read again: ") + error;
    const wxString difference = CompareInstruments(original, result);
    return difference.empty() ? wxString() : kPrefix + difference;
}

} // namespace VektoraCli
