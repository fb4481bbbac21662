/*
 * Wraps each attribute and sample pair in a stroke record, in the given order, passes the records
 * with the codec and instrument attributes to the core writer, and returns an empty string on
 * success or the encoder's text on failure.
 */
#include "cli/InstrumentWriter.h"

#include <memory>

#include "Brask/Codec/Util/CodecResult.h"
#include "Brask/Codec/Util/InstrumentIO.h"

namespace VektoraCli {

using namespace Brask::Codec;

wxString WriteInstrumentFile(const wxString& path, const SCodec& codec, const CAttributes& attributes,
                             const std::vector<StrokeRef>& strokes)
{
    Util::CStrokeIOVector records;
    for (const StrokeRef& s : strokes) {
        records.push_back(std::make_unique<Util::CStrokeIO>(const_cast<SStrokeAttributes*>(s.first),
                                                            const_cast<CSmpStream*>(s.second), false));
    }
    const Util::EResult result = Util::WriteInstrument(path, codec, attributes, records);
    return result == Util::EResult::eSuccess ? wxString() : Util::GetEncodeResultText(result);
}

} // namespace VektoraCli
