// Every input a fuzz program once failed on, kept in tests/data/fuzz-regressions
// and named by what it hit, goes through both harnesses again: as a section
// stream payload (decode and conversion) and as a whole file (containers). Each
// must end in an outcome, never in a crash, a sanitizer report, an escaping
// exception or a broken harness invariant.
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

TEST_P(FuzzRegressionTest, DecodesOrIsRefused)
{
    const std::vector<uint8_t> bytes = Input();
    EXPECT_NO_THROW(VektoraFuzz::RunDecodeHarness(bytes.data(), bytes.size()));
}

TEST_P(FuzzRegressionTest, OpensOrIsRefusedAsAFile)
{
    const std::vector<uint8_t> bytes = Input();
    EXPECT_NO_THROW(VektoraFuzz::RunContainerHarness(bytes.data(), bytes.size()));
}

INSTANTIATE_TEST_SUITE_P(Saved, FuzzRegressionTest, ::testing::ValuesIn(RegressionFiles()), TestName);
