#include "cli/InstrumentReader.h"

#include <memory>

#include <wx/filename.h>

#include "Brask/Codec/BinStream.h"
#include "Brask/Codec/CodecFactory.h"
#include "Brask/Codec/Util/CodecResult.h"
#include "Brask/Codec/Util/DecodeMultiThreaded.h"
#include "Brask/FileStream/BINFileStream.h"

namespace VektoraCli {

using namespace Brask::Codec;
using Brask::Codec::Util::CDecodeMultiThreaded;

namespace {

using Brask::Codec::Util::EResult;

wxString Text(EResult result)
{
    return Brask::Codec::Util::GetDecodeResultText(result);
}

// The container's header as the summary keeps it.
void CopyHeader(const Brask::FileStream::CBINHeader& h, size_t payloadSize, SContainerHeader& header)
{
    header.headerVersion = h.headerVersion;
    header.type.assign(h.type, sizeof h.type);
    header.version = h.version;
    header.bank = h.bank;
    header.entry = h.entry;
    header.category = h.category;
    header.payloadSize = payloadSize;
}

} // namespace

bool ReadInstrument(const wxString& path, SDecodedInstrument& out, wxString& error)
{
    out.path = path;
    // Loaded exactly as the conversion loads it.
    Brask::FileStream::CBINHeader header;
    const std::unique_ptr<CBinStreamMemory> loaded = Brask::Codec::Util::LoadVektFile(path, &header);
    if (!loaded) {
        error = Text(Brask::Codec::Util::EResult::eCannotOpen);
        return false;
    }
    const CBinStreamMemory& payload = *loaded;
    CopyHeader(header, static_cast<size_t>(payload.GetSize()), out.container);
    out.codec = ProbeCodec(payload);
    if (out.codec.format == Pexa::VektSmp::kFormatNone) {
        error = Text(Brask::Codec::Util::EResult::eFormatUnknown);
        return false;
    }
    SDecodeAttributes options;
    options.fileName = wxFileName(path).GetName();
    std::unique_ptr<CSmpDecode> decoder = CreateDecoder(out.codec, options);
    const EResult begin = CDecodeMultiThreaded::S_RunStep([&] { decoder->DecodeBegin(payload, &out.attributes); });
    if (begin != Brask::Codec::Util::EResult::eSuccess) {
        error = Text(begin);
        return false;
    }
    // One stroke after another, in the order of the map's stroke list.
    try {
        for (const SMapAttributes::SStrokeParams& p : out.attributes.GetMap().GetStrokeList()) {
            SDecodedStroke stroke;
            stroke.attributes.reset(new SStrokeAttributes);
            stroke.samples.reset(new CSmpStreamMemory);
            decoder->DecodeStroke(static_cast<unsigned>(p.GetId()), payload, stroke.attributes.get(),
                                  stroke.samples.get());
            out.strokes.push_back(std::move(stroke));
        }
    } catch (...) {
        // Whatever a stroke throws, the conversion reports a failed decode.
        error = Text(Brask::Codec::Util::EResult::eFailed);
        return false;
    }
    const EResult end = CDecodeMultiThreaded::S_RunStep([&] { decoder->DecodeEnd(payload, &out.attributes); });
    if (end != Brask::Codec::Util::EResult::eSuccess) {
        error = Text(end);
        return false;
    }
    return true;
}

} // namespace VektoraCli
