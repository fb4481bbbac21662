/*
 * Reads one sample file for the info and check commands. The container is loaded into memory with
 * its header, the header and payload size are copied into the result, and the payload is then
 * decoded into the same result. Each failure is turned into the decode driver's text.
 */
#include "cli/InstrumentReader.h"

#include <memory>

#include <wx/filename.h>

#include "Brask/Codec/BinStream.h"
#include "Brask/Codec/Util/CodecResult.h"
#include "Brask/Codec/Util/InstrumentIO.h"
#include "Brask/Codec/Util/VektFile.h"
#include "Brask/FileStream/BINFileStream.h"

namespace VektoraCli {

using Brask::Codec::CBinStreamMemory;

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
    // The type field is copied at its full fixed size, trailing NUL bytes included, so the
    // string's length always equals sizeof h.type.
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
    // The path is recorded before anything can fail, so it is set even when false is returned.
    out.path = path;
    // Loaded exactly as the conversion loads it.
    Brask::FileStream::CBINHeader header;
    const std::unique_ptr<CBinStreamMemory> payload = Brask::Codec::Util::LoadVektFile(path, &header);
    if (!payload) {
        // A null payload is reported as the open failure, whatever made the load fail.
        error = Text(EResult::eCannotOpen);
        return false;
    }
    CopyHeader(header, static_cast<size_t>(payload->GetSize()), out.container);
    // The decoder gets the file's name without its folder or extension.
    const EResult result = Brask::Codec::Util::DecodeInstrument(*payload, wxFileName(path).GetName(), out);
    if (result != EResult::eSuccess) {
        error = Text(result);
        return false;
    }
    return true;
}

} // namespace VektoraCli
