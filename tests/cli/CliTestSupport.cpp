/*
 * Helpers for the end-to-end tests built on RunCli. DemoDir runs the demo command once into a
 * scratch folder that is kept for the rest of the test program, and the other helpers list or copy
 * a folder's regular files in sorted name order.
 */
#include "CliTestSupport.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "CliRunner.h"
#include "common/TestSupport.h"

namespace VektoraCliTest {

namespace fs = std::filesystem;

const std::string& DemoDir()
{
    // Static, so the folder is made on the first call and lasts until the program exits.
    static std::unique_ptr<VektoraTest::CScratchDir> dir;
    if (!dir) {
        dir.reset(new VektoraTest::CScratchDir);
        const SRun r = RunCli({"demo", "--quiet", dir->Path()});
        if (r.status != 0)
            throw std::runtime_error("vektora-cli demo failed: " + r.err);
    }
    return dir->Path();
}

std::vector<std::string> DemoFiles()
{
    return ListFiles(DemoDir());
}

void CopyFiles(const std::string& from, const std::string& to, const std::vector<std::string>& names)
{
    fs::create_directories(to);
    // An empty name list copies every regular file, overwriting any file of the same name.
    const std::vector<std::string> list = names.empty() ? ListFiles(from) : names;
    for (const std::string& n : list)
        fs::copy_file(fs::path(from) / n, fs::path(to) / n, fs::copy_options::overwrite_existing);
}

std::vector<std::string> ListFiles(const std::string& dir)
{
    std::vector<std::string> names;
    std::error_code ec;
    // Any error from the iterator ends the listing, so a missing folder yields an empty list.
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file())
            names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

} // namespace VektoraCliTest
