// The general input probe: opens any instrument data file, recognises its
// container (BIN before VSP, else none), creates the matching input stream and
// completes the metadata. A BIN file of type "vsp" or "vpno" holds a VSP pack
// in its payload; its bank and version then come from the pack.
//
// IConvert turns a file's stored location (bank, entry) into another; the
// default converter changes nothing.
//
// Threads: IConvert::GetDefault is safe from any thread; a CVektFileInput and
// the streams it creates belong to one thread.
#pragma once

#include <cstdint>
#include <memory>

#include <wx/string.h>

#include "Brask/FileStream/FileStream.h"
#include "Brask/FileSystem/FileType.h"

namespace Brask {
namespace FileStream {

class IConvert {
public:
    // 0 when newBank and newEntry are to replace bank and entry; any other
    // value means no change.
    virtual int ConvertLocation(const FileSystem::CFileType& fileType, EStreamType streamType, uint32_t bank,
                                uint32_t entry, uint32_t& newBank, uint32_t& newEntry) const = 0;

    // One process-wide converter that never converts (returns 1, writes nothing).
    static const IConvert& GetDefault();

protected:
    ~IConvert() = default;
};

class CVektFileInput {
public:
    explicit CVektFileInput(const wxString& fileName) : m_fileName(fileName) {}

    // Creates the stream for the file's container into `stream` (the caller's;
    // also handed out when its result is not 0) and returns the first non-zero
    // code met: 15 for a file that cannot be read (no stream then), the new
    // stream's result, or FixMetaData's.
    int CreateStream(std::unique_ptr<CVektFileInputStreamBase>& stream, CMetaData& metaData,
                     const IConvert& convert = IConvert::GetDefault(), EVerify verify = eVerifyOnOpen) const;

    // Completes the metadata of an opened stream: bank and version of a pack in
    // a BIN payload, then the location conversion. The pack's code, or 0.
    static int FixMetaData(CVektFileInputStreamBase& stream, CMetaData& metaData, const IConvert& convert);

    const wxString& GetFileName() const { return m_fileName; }

private:
    wxString m_fileName;
};

} // namespace FileStream
} // namespace Brask
