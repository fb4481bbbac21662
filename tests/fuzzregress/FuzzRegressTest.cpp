// Every input a fuzz program once failed on, kept in tests/data/fuzz-regressions
// and named by what it hit, goes through every harness again (see
// FuzzHarness.h): as a section stream payload (decode and conversion, and the
// round trip with its stroke comparison), as a whole file (containers, VSP
// packs), as the input of a section reader and as a program for the legacy
// zone resolver. Each must end in an outcome, never in a crash, a sanitizer
// report, an escaping exception or a broken harness invariant.
#include "FuzzHarness.h"

#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> RegressionFiles()
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(VEKTORA_FUZZ_REGRESSIONS_DIR, error)) {
        if (entry.is_regular_file() && entry.path().filename() != "README.md")
            names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

void RecordFailure(const std::string& what)
{
    ADD_FAILURE() << "harness invariant: " << what;
}

class FuzzRegressionTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { VektoraFuzz::SetFailureHook(&RecordFailure); }
    void TearDown() override { VektoraFuzz::SetFailureHook(nullptr); }

    std::vector<uint8_t> Input() const
    {
        return VektoraTest::ReadFileBytes(std::string(VEKTORA_FUZZ_REGRESSIONS_DIR) + "/" + GetParam());
    }
};

std::string TestName(const ::testing::TestParamInfo<std::string>& info)
{
    std::string name = info.param;
    for (char& c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!ok)
            c = '_';
    }
    return name;
}

} // namespace

TEST(FuzzRegressionFolder, IsThere)
{
    EXPECT_TRUE(fs::is_directory(VEKTORA_FUZZ_REGRESSIONS_DIR)) << VEKTORA_FUZZ_REGRESSIONS_DIR;
}

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FuzzRegressionTest);

TEST_P(FuzzRegressionTest, EndsInAnOutcomeInEveryHarness)
{
    const std::vector<uint8_t> bytes = Input();
    for (const VektoraFuzz::SHarness& harness : VektoraFuzz::kHarnesses) {
        SCOPED_TRACE(harness.name);
        EXPECT_NO_THROW(harness.run(bytes.data(), bytes.size()));
    }
}

INSTANTIATE_TEST_SUITE_P(Saved, FuzzRegressionTest, ::testing::ValuesIn(RegressionFiles()), TestName);
