#include "cli/InstrumentReader.h"

#include <memory>
#include <new>

#include <wx/filename.h>

#include "Brask/Codec/BinStream.h"
#include "Brask/Codec/CodecFactory.h"
#include "Brask/Codec/Util/CodecResult.h"
#include "Brask/Codec/Util/DecodeMultiThreaded.h"
#include "Brask/FileStream/BINFileStream.h"
#include "Brask/FileStream/MetaData.h"

namespace VektoraCli {

using namespace Brask::Codec;
using Brask::Codec::Util::CDecodeMultiThreaded;
using Brask::FileStream::CBINFileInputStream;
using Brask::FileStream::CMetaData;

namespace {

using Brask::Codec::Util::EResult;

wxString Text(EResult result)
{
    return Brask::Codec::Util::GetDecodeResultText(result);
}

// The container's header and whole payload; false when the file cannot be
// opened as a BIN container with good check values.
bool LoadPayload(const wxString& path, SContainerHeader& header, CBinStreamMemory& payload)
{
    CMetaData meta;
    CBINFileInputStream in(path, meta, Brask::FileStream::eVerifyOnOpen);
    if (!in.IsOk() || in.GetResult() != 0)
        return false;
    const Brask::FileStream::CBINHeader& h = in.GetHeader();
    header.headerVersion = h.headerVersion;
    header.type.assign(h.type, sizeof h.type);
    header.version = h.version;
    header.bank = h.bank;
    header.entry = h.entry;
    header.category = h.category;
    const size_t size = in.GetSize();
    header.payloadSize = size;
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size ? size : 1]);
    in.Read(bytes.get(), size);
    if (in.LastRead() != size)
        return false;
    payload.Assign(std::move(bytes), static_cast<unsigned>(size));
    return true;
}

} // namespace

bool ReadInstrument(const wxString& path, SDecodedInstrument& out, wxString& error)
{
    out.path = path;
    CBinStreamMemory payload;
    bool loaded;
    try {
        loaded = LoadPayload(path, out.container, payload);
    } catch (const std::bad_alloc&) {
        loaded = false;   // a payload larger than memory
    }
    if (!loaded) {
        error = Text(Brask::Codec::Util::eCannotOpen);
        return false;
    }
    out.codec = ProbeCodec(payload);
    if (out.codec.format == Pexa::VektSmp::kFormatNone) {
        error = Text(Brask::Codec::Util::eFormatUnknown);
        return false;
    }
    SDecodeAttributes options;
    options.fileName = wxFileName(path).GetName();
    std::unique_ptr<CSmpDecode> decoder = CreateDecoder(out.codec, options);
    try {
        decoder->DecodeBegin(payload, &out.attributes);
    } catch (const CSmpDecode::EException& e) {
        error = Text(CDecodeMultiThreaded::TranslateException(e));
        return false;
    } catch (...) {
        error = Text(Brask::Codec::Util::eFailed);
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
        error = Text(Brask::Codec::Util::eFailed);
        return false;
    }
    try {
        decoder->DecodeEnd(payload, &out.attributes);
    } catch (const CSmpDecode::EException& e) {
        error = Text(CDecodeMultiThreaded::TranslateException(e));
        return false;
    } catch (...) {
        error = Text(Brask::Codec::Util::eFailed);
        return false;
    }
    return true;
}

} // namespace VektoraCli
