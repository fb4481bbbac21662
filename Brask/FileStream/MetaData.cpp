/*
 * Defines the shared default hook, the full constructor and the lazy CRC lookup: GetCRC returns a
 * known CRC at once, otherwise asks the hook and keeps its answer in the mutable field.
 */
#include "Brask/FileStream/MetaData.h"

namespace Brask {
namespace FileStream {

CMetaData::CDummyHook CMetaData::s_defaultHook;

int CMetaData::CDummyHook::LazyCRC_GetCRC(uint32_t* crc)
{
    if (crc)
        *crc = kNone;
    return 0;
}

CMetaData::CMetaData(uint32_t bank, uint32_t entry, const wxString& name, uint32_t crc, uint32_t size,
                     const FileSystem::CFileType& fileType, const wxDateTime& date, uint32_t version, uint32_t category)
    : m_bank(bank),
      m_entry(entry),
      m_name(name),
      m_crc(crc),
      m_size(size),
      m_fileType(fileType),
      m_date(date),
      m_version(version),
      m_category(category)
{
}

uint32_t CMetaData::GetCRC() const
{
    if (m_crc != kNone)
        return m_crc;
    if (!m_hook)
        return kNone;
    // The hook's return code is ignored; a hook that writes kNone leaves the CRC unknown, so the
    // next call asks again.
    m_hook->LazyCRC_GetCRC(&m_crc);
    return m_crc;
}

} // namespace FileStream
} // namespace Brask
