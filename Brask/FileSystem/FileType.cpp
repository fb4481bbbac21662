/*
 * Defines the file-type constants and converts between four 8-bit characters, wxString text and a
 * 32-bit code with the first character in the highest byte. Every constructor starts from all
 * zeros and copies at most four characters, so shorter types stay zero-padded and GetString stops
 * at the first zero.
 */
#include "Brask/FileSystem/FileType.h"

#include <cstring>

namespace Brask {
namespace FileSystem {

constexpr CFileType CFileType::s_kInvalid;
constexpr CFileType CFileType::s_kVPNO('v', 'p', 'n', 'o');
constexpr CFileType CFileType::s_kVSP('v', 's', 'p', 0);
constexpr CFileType CFileType::s_kVSMP('v', 's', 'm', 'p');
constexpr CFileType CFileType::s_kVPIP('v', 'p', 'i', 'p');
constexpr CFileType CFileType::s_kVPDL('v', 'p', 'd', 'l');

void CFileType::Init()
{
    std::memset(m_chars, 0, sizeof m_chars);
}

CFileType::CFileType(const wxString& extension)
{
    Init();
    // Longer text is cut to four characters, so "vsmpx" becomes "vsmp".
    const size_t n = extension.length() < 4 ? extension.length() : 4;
    // Only the low 8 bits of each character are kept.
    for (size_t i = 0; i < n; ++i)
        m_chars[i] = static_cast<char>(static_cast<wxUniChar::value_type>(extension[i]) & 0xFF);
}

CFileType::CFileType(uint32_t code)
{
    Init();
    for (int i = 0; i < 4; ++i) {
        // Byte i comes from shift 24 - 8*i, so i = 0 reads the highest byte.
        const char c = static_cast<char>((code >> (24 - 8 * i)) & 0xFF);
        if (c == 0)
            break; // the text ends at the first zero byte; the rest stays zero
        m_chars[i] = c;
    }
}

bool CFileType::operator==(const CFileType& other) const
{
    // Four bytes are enough because the fifth is always zero.
    return std::memcmp(m_chars, other.m_chars, 4) == 0;
}

wxString CFileType::GetString() const
{
    return wxString::From8BitData(m_chars, std::strlen(m_chars));
}

wxString CFileType::Type2Ext(uint32_t code)
{
    return CFileType(code).GetString();
}

uint32_t CFileType::Ext2Type(const wxString& extension)
{
    uint32_t code = 0;
    const size_t n = extension.length() < 4 ? extension.length() : 4;
    for (size_t i = 0; i < n; ++i)
        code |= (static_cast<uint32_t>(static_cast<wxUniChar::value_type>(extension[i])) & 0xFF) << (24 - 8 * i);
    return code;
}

uint32_t CFileType::Ext2Type(const char* fourBytes)
{
    const auto* b = reinterpret_cast<const unsigned char*>(fourBytes);
    // Trailing zero bytes become zero low bytes, so 'v','s','p',0 gives the same code as
    // Ext2Type("vsp").
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}

CFileType CFileType::S_GetAllTypes()
{
    return CFileType(wxString("*"));
}

} // namespace FileSystem
} // namespace Brask
