// The metadata record that every input stream fills in while it opens a file:
// bank, entry, name, CRC, size, file type, date, version, category.
// 0xFFFFFFFF (kNone) marks an absent value. An unknown CRC may be supplied on
// first request by a hook (ILazyCRC); the BIN input stream is such a hook.
//
// The hook is not owned. Copies carry the hook pointer too: a copy must not be
// asked for its CRC after the stream behind the hook is gone (the stream clears
// the hook of the record it was given, not of copies).
//
// Threads: a record belongs to one thread; GetCRC may run a CRC pass.
#pragma once

#include <cstdint>
#include <wx/datetime.h>
#include <wx/string.h>

#include "Brask/FileSystem/FileType.h"

namespace Brask {
namespace FileStream {

class CMetaData {
public:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    class ILazyCRC {
    public:
        // Writes the CRC (0xFFFFFFFF when it cannot be had); returns a result code.
        virtual int LazyCRC_GetCRC(uint32_t* crc) = 0;

    protected:
        ~ILazyCRC() = default;
    };

    // Answers "unknown" (0xFFFFFFFF) with success.
    class CDummyHook final : public ILazyCRC {
    public:
        int LazyCRC_GetCRC(uint32_t* crc) override;
    };

    static CDummyHook s_defaultHook;

    CMetaData() = default;
    CMetaData(uint32_t bank, uint32_t entry, const wxString& name, uint32_t crc, uint32_t size,
              const FileSystem::CFileType& fileType, const wxDateTime& date, uint32_t version, uint32_t category);

    uint32_t GetBank() const { return m_bank; }
    void SetBank(uint32_t bank) { m_bank = bank; }
    uint32_t GetEntry() const { return m_entry; }
    void SetEntry(uint32_t entry) { m_entry = entry; }
    const wxString& GetName() const { return m_name; }
    void SetName(const wxString& name) { m_name = name; }
    // The CRC field; when it is unknown, the hook is asked and its answer kept.
    uint32_t GetCRC() const;
    void SetCRC(uint32_t crc) { m_crc = crc; }
    uint32_t GetSize() const { return m_size; }
    void SetSize(uint32_t size) { m_size = size; }
    const FileSystem::CFileType& GetFileType() const { return m_fileType; }
    void SetFileType(const FileSystem::CFileType& fileType) { m_fileType = fileType; }
    const wxDateTime& GetDate() const { return m_date; }
    void SetDate(const wxDateTime& date) { m_date = date; }
    uint32_t GetVersion() const { return m_version; }
    void SetVersion(uint32_t version) { m_version = version; }
    uint32_t GetCategory() const { return m_category; }
    void SetCategory(uint32_t category) { m_category = category; }
    // The hook, or the default hook when none is set.
    ILazyCRC* GetLazyCRC() const { return m_hook ? m_hook : &s_defaultHook; }
    void SetLazyCRC(ILazyCRC* hook) { m_hook = hook; }

private:
    uint32_t m_bank = kNone;
    uint32_t m_entry = kNone;
    wxString m_name;
    mutable uint32_t m_crc = kNone; // filled in by the hook on first request
    uint32_t m_size = kNone;
    FileSystem::CFileType m_fileType = FileSystem::CFileType::s_kInvalid;
    wxDateTime m_date;
    uint32_t m_version = kNone;
    uint32_t m_category = kNone;
    ILazyCRC* m_hook = &s_defaultHook;
};

} // namespace FileStream
} // namespace Brask
