// The check behind `vektora-cli test`, in process: several files checked at
// once give each file the text it gets alone, handed over in file order.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CliTestSupport.h"
#include "cli/LibraryCheck.h"
#include "common/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using VektoraTest::CScratchDir;

TEST(LibraryCheck, FilesCheckedAtOnceGetTheirOwnTextsInOrder)
{
    // The demo sources, each also cut short and with a byte of its payload
    // changed, and a file that is no container.
    CScratchDir dir;
    std::vector<wxString> files;
    for (const std::string& name : VektoraCliTest::DemoFiles()) {
        if (fs::path(name).extension() != ".vsmp")
            continue;
        const std::vector<uint8_t> bytes = VektoraTest::ReadFileBytes(VektoraCliTest::DemoDir() + "/" + name);
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2));
        std::vector<uint8_t> flipped = bytes;
        flipped[bytes.size() * 3 / 4] ^= 0x5A;
        for (const auto& file :
             {std::make_pair("", bytes), std::make_pair("cut-", cut), std::make_pair("flipped-", flipped)}) {
            const std::string path = dir.File(file.first + name);
            VektoraTest::WriteFileBytes(path, file.second);
            files.push_back(wxString::FromUTF8(path));
        }
    }
    ASSERT_EQ(files.size(), 12u);
    VektoraTest::WriteFileBytes(dir.File("junk.vsmp"), std::vector<uint8_t>(300, 0x11));
    files.push_back(wxString::FromUTF8(dir.File("junk.vsmp")));

    std::vector<wxString> alone;
    unsigned damaged = 0;
    for (const wxString& path : files) {
        alone.push_back(VektoraCli::CheckSampleFile(path, true));
        damaged += !alone.back().empty();
    }
    EXPECT_GE(damaged, 5u);
    EXPECT_TRUE(alone[0].empty()) << alone[0];

    VektoraCli::CParallelCheck check(files, 4);
    std::vector<wxString> together;
    while (!check.Finished()) {
        VektoraCli::SCheckedFile done;
        if (!check.Next(done, std::chrono::milliseconds(100)))
            continue;
        EXPECT_EQ(done.index, together.size());
        EXPECT_EQ(done.path, files[done.index]);
        together.push_back(done.text);
    }
    EXPECT_EQ(together, alone);
    EXPECT_EQ(VektoraCliTest::ListFiles(dir.Path()).size(), files.size()) << "nothing is written";
}

} // namespace
