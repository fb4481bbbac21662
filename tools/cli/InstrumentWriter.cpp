#include "cli/InstrumentWriter.h"

#include <memory>

#include "Brask/Codec/BinStream.h"
#include "Brask/Codec/CodecFactory.h"
#include "Brask/Codec/Util/CodecResult.h"
#include "Brask/Codec/Util/EncodeMultiThreaded.h"
#include "Brask/FileStream/BINFileStream.h"
#include "Brask/FileStream/MetaData.h"
#include "Brask/FileSystem/FileSystem.h"
#include "Brask/FileSystem/FileType.h"
#include "Pexa/SampCategory.h"

namespace VektoraCli {

using namespace Brask::Codec;
using Brask::FileStream::CBINFileOutputStream;
using Brask::FileStream::CMetaData;

wxString WriteInstrumentFile(const wxString& path, const SCodec& codec, const CAttributes& attributes,
                             const std::vector<StrokeRef>& strokes)
{
    // The section stream, in memory.
    CProgress progress;
    SEncodeAttributes options;
    options.targetBitDepth = 14;
    options.normalizeMode = CSmpInput::kNormPeak;
    CBinStreamMemory payload;
    try {
        std::unique_ptr<CSmpEncode> encoder = CreateEncoder(codec, options, progress);
        encoder->EncodeBegin(attributes);
        for (const StrokeRef& s : strokes)
            encoder->EncodeStroke(*s.first, *s.second);
        encoder->EncodeEnd(&payload);
    } catch (const CSmpEncode::EException& e) {
        return Util::GetEncodeResultText(Util::CEncodeMultiThreaded::TranslateException(e));
    } catch (...) {
        return Util::GetEncodeResultText(Util::EResult::eFailed);
    }
    payload.Flush();

    // The container around it.
    CMetaData meta;
    meta.SetFileType(Brask::FileSystem::CFileType::s_kVSMP);
    meta.SetVersion(
        static_cast<uint32_t>(GetBinHdrVersion(codec, static_cast<int>(attributes.GetCommon().GetRevision()))));
    if (attributes.HasCategory()) {
        const SCategoryAttributes& cat = *attributes.GetCategory();
        meta.SetCategory(
            Pexa::VektSmp::EncodeCategory(static_cast<Pexa::VektSmp::EMainCat>(cat.mainCategory), cat.subCategory));
    }
    meta.SetDate(wxDateTime::Now());
    bool opened;
    bool ok;
    {
        CBINFileOutputStream out(path, meta);
        opened = out.GetResult() == 0 && out.IsOk();
        ok = opened;
        if (ok) {
            const uint8_t* bytes = payload.GetBuffer();
            out.Write(bytes, static_cast<size_t>(payload.GetSize()));
            ok = out.IsOk() && out.LastWrite() == static_cast<size_t>(payload.GetSize());
        }
        ok = out.Close() && ok;
    }
    if (!ok) {
        if (opened)
            Brask::FileSystem::Fix_RemoveFile(path); // never leave a partial file
        return Util::GetEncodeResultText(Util::EResult::eCannotOpen);
    }
    return wxString();
}

} // namespace VektoraCli
