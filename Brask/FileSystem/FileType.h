// File type codes: four 8-bit characters, the file's extension cut to four
// ("vsmp", "vsp"), with a numeric form packed big-endian. Carried in file
// metadata and stored in the BIN container header.
#pragma once

#include <cstdint>
#include <wx/string.h>

namespace Brask {
namespace FileSystem {

class CFileType {
public:
    constexpr CFileType() : m_chars{0, 0, 0, 0, 0} {}
    // Four characters, zero-padded; constant-initialised, so the static type
    // constants are usable from any static initialiser.
    constexpr CFileType(char c0, char c1, char c2, char c3) : m_chars{c0, c1, c2, c3, 0} {}
    explicit CFileType(const wxString& extension);
    explicit CFileType(uint32_t code);

    void Init();

    bool operator==(const CFileType& other) const;
    bool operator!=(const CFileType& other) const { return !(*this == other); }

    wxString GetString() const;
    uint32_t GetType() const { return Ext2Type(m_chars); }
    const char* GetChars() const { return m_chars; }

    static wxString Type2Ext(uint32_t code);
    static uint32_t Ext2Type(const wxString& extension);
    // Exactly four bytes from the pointer, zero bytes included.
    static uint32_t Ext2Type(const char* fourBytes);
    static CFileType S_GetAllTypes();

    static const CFileType s_kInvalid;
    static const CFileType s_kVPNO;
    static const CFileType s_kVSP;
    static const CFileType s_kVSMP;
    static const CFileType s_kVPIP;
    static const CFileType s_kVPDL;

private:
    char m_chars[5]; // the fifth byte is always zero
};

} // namespace FileSystem
} // namespace Brask
