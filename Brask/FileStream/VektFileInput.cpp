#include "Brask/FileStream/VektFileInput.h"

#include "Brask/FileStream/BINFileStream.h"
#include "Brask/FileStream/VSPFileStream.h"

namespace Brask {
namespace FileStream {

namespace {

class CNoConvert final : public IConvert {
public:
    int ConvertLocation(const FileSystem::CFileType& /*fileType*/, EStreamType /*streamType*/, uint32_t /*bank*/,
                        uint32_t /*entry*/, uint32_t& /*newBank*/, uint32_t& /*newEntry*/) const override
    {
        return 1;
    }
};

} // namespace

const IConvert& IConvert::GetDefault()
{
    static const CNoConvert s_converter;
    return s_converter;
}

int CVektFileInput::CreateStream(std::unique_ptr<CVektFileInputStreamBase>& stream, CMetaData& metaData,
                                 const IConvert& convert, EVerify verify) const
{
    stream.reset();

    EStreamType kind = eStreamPlain;
    int probeResult = eFileOK;
    {
        // Scratch metadata keeps the probe from writing into the caller's record.
        CMetaData scratch;
        CVektFileInputStream probe(m_fileName, scratch);
        probeResult = probe.GetResult();
        if (probeResult == eFileOK && probe.wxFFileInputStream::IsOk()) {
            // BIN first: its test is the stronger one (size and magic).
            if (CBINFileInputStream::S_IsBIN(probe))
                kind = eStreamBIN;
            else if (CVSPFileInputStream::S_IsVSP(probe))
                kind = eStreamVSP;
        }
        // Closed before the real stream opens the same file.
        probe.Close();
    }
    // A probe failure returns before any stream is created, so `stream` stays empty.
    if (probeResult != eFileOK)
        return probeResult;

    switch (kind) {
    case eStreamBIN: stream.reset(new CBINFileInputStream(m_fileName, metaData, verify)); break;
    case eStreamVSP: stream.reset(new CVSPFileInputStream(m_fileName, metaData, verify)); break;
    default: stream.reset(new CVektFileInputStream(m_fileName, metaData)); break;
    }
    if (stream->GetResult() != eFileOK)
        return stream->GetResult();
    return FixMetaData(*stream, metaData, convert);
}

int CVektFileInput::FixMetaData(CVektFileInputStreamBase& stream, CMetaData& metaData, const IConvert& convert)
{
    int result = eFileOK;
    const FileSystem::CFileType& type = metaData.GetFileType();
    if (stream.GetStreamType() == eStreamBIN &&
        (type == FileSystem::CFileType::s_kVSP || type == FileSystem::CFileType::s_kVPNO)) {
        // The payload is a pack: read it through the BIN stream's payload view.
        int mainType = 0;
        result = CVSPFileInputStream::S_GetMainType(stream, mainType);
        if (result == eFileOK)
            metaData.SetBank(static_cast<uint32_t>(mainType));
        // The version is read from the pack only when the BIN stream left it unknown; result holds
        // the code of the last pack call made.
        if (metaData.GetVersion() == CMetaData::kNone) {
            unsigned version = 0;
            result = CVSPFileInputStream::S_GetVersion(stream, version);
            if (result == eFileOK)
                metaData.SetVersion(version);
        }
    }

    uint32_t newBank = 0;
    uint32_t newEntry = 0;
    // Conversion sees the bank and entry now in the metadata, a pack's bank included; the new bank
    // and entry are applied together or not at all.
    if (convert.ConvertLocation(metaData.GetFileType(), stream.GetStreamType(), metaData.GetBank(), metaData.GetEntry(),
                                newBank, newEntry) == 0) {
        metaData.SetBank(newBank);
        metaData.SetEntry(newEntry);
    }
    return result;
}

} // namespace FileStream
} // namespace Brask
