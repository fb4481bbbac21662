/*
 * Implements ListDir, the sorted names of one folder's direct entries, which tests compare with
 * what a write left.
 */
#include "PipelineTestUtil.h"

#include <algorithm>
#include <filesystem>

namespace PipelineTest {

std::vector<std::string> ListDir(const std::string& path)
{
    std::vector<std::string> names;
    // With ec given, a missing folder gives an empty list instead of an exception.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(path, ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace PipelineTest
