// Helpers shared by the test programs: a scratch folder that removes itself,
// whole-file reads and writes, and the location of the reference fixtures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <wx/string.h>

namespace VektoraTest {

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes out of scope.
class CScratchDir {
public:
    CScratchDir();
    ~CScratchDir();
    CScratchDir(const CScratchDir&) = delete;
    CScratchDir& operator=(const CScratchDir&) = delete;

    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
bool PathExists(const std::string& path);
// The text of a path given as the bytes of its name (through the program's
// file-name converter, as names read from the system are).
wxString PathText(const std::string& path);

// The reference fixtures folder, or "" when it is absent (tests then skip).
std::string FixturesDir();

} // namespace VektoraTest
