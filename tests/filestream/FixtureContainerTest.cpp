// The reference files from an independent implementation: every container in
// them opens verified, and writing a payload again with the same metadata gives
// the same bytes.
#include "Brask/FileStream/BINFileStream.h"

#include "ContainerBytes.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace Brask::FileStream;
using namespace ContainerBytes;
using VektoraTest::CScratchDir;
using VektoraTest::FixturesDir;
using VektoraTest::ReadFileBytes;

namespace fs = std::filesystem;

namespace {

// Walks the folder tree and keeps every regular file longer than 25 bytes that starts with the
// four bytes QBIN, reading each file whole to check this; the list is sorted so failures come up
// in the same order on every run.
std::vector<fs::path> ContainerFiles(const fs::path& dir)
{
    std::vector<fs::path> out;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file())
            continue;
        const Bytes bytes = ReadFileBytes(entry.path().string());
        if (bytes.size() > 25 && std::equal(bytes.begin(), bytes.begin() + 4, "QBIN"))
            out.push_back(entry.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A copy in the scratch folder, under the same name.
std::string CopyIn(const CScratchDir& scratch, const fs::path& source)
{
    // Copies overwrite because files of the same name from different groups land on the same
    // target; the file name is kept because the metadata name is compared with the source's stem.
    const fs::path target = fs::path(scratch.Path()) / source.filename();
    fs::copy_file(source, target, fs::copy_options::overwrite_existing);
    return target.string();
}

} // namespace

TEST(FixtureContainers, OpenVerifiedAndWriteBackIdentically)
{
    const std::string fixtures = FixturesDir();
    if (fixtures.empty())
        GTEST_SKIP() << "reference fixtures absent";
    CScratchDir scratch;
    int count = 0;
    for (const char* group : {"sources", "expected", "damaged/vsmp3"}) {
        for (const fs::path& source : ContainerFiles(fs::path(fixtures) / group)) {
            const std::string path = CopyIn(scratch, source);
            const Bytes bytes = ReadFileBytes(path);
            CMetaData md;
            CBINFileInputStream in(W(path), md, eVerifyOnOpen);
            ASSERT_EQ(in.GetResult(), eFileOK) << source;
            const size_t h = in.GetHeader().GetHeaderSize();
            // A 24-byte header is header version 0, which ends in a 2-byte CRC-16 footer; a
            // 44-byte header has no footer. Example: a 24-byte header in a 100-byte file leaves
            // 100 - 24 - 2 = 74 payload bytes.
            const size_t footer = h == 24 ? 2 : 0;
            const Bytes payload(bytes.begin() + h, bytes.end() - footer);
            EXPECT_EQ(md.GetCRC(), CRC32X(payload)) << source;
            EXPECT_EQ(md.GetSize(), payload.size());
            EXPECT_EQ(md.GetName(), W(source.stem().string()));
            // The buffer is 8 bytes longer than the payload, so a read that ran on into the footer
            // would show up as extra bytes.
            Bytes read(payload.size() + 8);
            in.Read(read.data(), read.size());
            read.resize(in.LastRead());
            EXPECT_EQ(read, payload) << source;

            const std::string again = scratch.File("again.bin");
            {
                // The writer's header version is picked from the header size. It is closed inside
                // its own scope so the file is finished before its bytes are compared with the
                // original.
                CBINFileOutputStream out(W(again), md,
                                         h == 44 ? CBINFileOutputStream::eVersion1 : CBINFileOutputStream::eVersion0);
                out.Write(payload.data(), payload.size());
                ASSERT_TRUE(out.Close()) << source;
            }
            EXPECT_EQ(ReadFileBytes(again), bytes) << source;
            ++count;
        }
    }
    // Keeps a fixture folder that holds too few containers from passing with almost nothing
    // checked.
    EXPECT_GT(count, 50);
}

TEST(FixtureContainers, DamagedContainersAreRefused)
{
    const std::string fixtures = FixturesDir();
    if (fixtures.empty())
        GTEST_SKIP() << "reference fixtures absent";
    CScratchDir scratch;
    const struct {
        const char* file;
        int result;
    } cases[] = {
        {"damaged/container-not-bin-random.vsmp", eFileBadMagic},
        {"damaged/container-not-bin-text.vsmp", eFileBadMagic},
        {"damaged/truncated-f1-file-004239.vsmp", eFileCheckFailed},
        {"damaged/truncated-f1-file-003456.vsmp", eFileCheckFailed},
        {"damaged/truncated-f3s-file-003873.vsmp", eFileCheckFailed},
        {"damaged/container-file-type-wav.vsmp", eFileOK},
        {"sources/format1-map9/._Piano_Grand_Bright 1.5.vsmp", eFileBadMagic},
    };
    for (const auto& c : cases) {
        const fs::path source = fs::path(fixtures) / c.file;
        // Cases whose file is absent from the fixtures are skipped, not failed.
        if (!fs::exists(source))
            continue;
        CMetaData md;
        CBINFileInputStream in(W(CopyIn(scratch, source)), md, eVerifyOnOpen);
        EXPECT_EQ(in.GetResult(), c.result) << c.file;
        if (c.result == eFileOK) {
            // The BIN type field is four bytes, so the three-letter type comes back padded with a
            // trailing space.
            EXPECT_EQ(md.GetFileType().GetString(), "wav ");
        }
    }
}
