/*
 * Implements the shared test helpers with std::filesystem and standard file streams. It provides a
 * temporary folder made with mkdtemp and removed recursively on destruction, whole-file byte reads
 * and writes that throw on failure, and the lookup of the fixtures folder.
 */
#include "TestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include <wx/strconv.h>

namespace VektoraTest {

namespace fs = std::filesystem;

CScratchDir::CScratchDir()
{
    std::string pattern = (fs::temp_directory_path() / "vektora-test-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, so pattern itself becomes the created path;
    // string::data() is writable here.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a scratch folder");
    m_path = pattern;
}

CScratchDir::~CScratchDir()
{
    // Every filesystem call below takes an error_code, so cleanup failures are ignored instead of
    // throwing from a destructor.
    std::error_code ec;
    // Tests may leave read-only entries behind; make them removable first.
    for (auto it = fs::recursive_directory_iterator(m_path, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    // The root folder needs its own permission change because the iterator visits only the entries
    // below it.
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(m_path, ec);
}

std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // trunc replaces any earlier content, and checking the stream after write catches both open
    // and write failures.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

bool PathExists(const std::string& path)
{
    std::error_code ec;
    return fs::exists(path, ec);
}

std::string FixturesDir()
{
    const char* env = std::getenv("VEKTORA_FIXTURES_DIR");
    // A non-empty environment variable overrides the compiled-in VEKTORA_FIXTURES_DIR, while an
    // empty one is ignored. A path that is not a folder yields "", and an existing one is returned
    // in canonical form.
    std::string dir = env && *env ? env : VEKTORA_FIXTURES_DIR;
    std::error_code ec;
    return fs::is_directory(dir, ec) ? fs::canonical(dir, ec).string() : std::string();
}

wxString PathText(const std::string& path)
{
    return wxString(path.c_str(), *wxConvFileName, path.size());
}

} // namespace VektoraTest
