// The reference fixtures through the real batch: every source of every group
// is converted in a scratch copy of its folder, as a drop of that folder would
// be, and each result must equal the reference result byte for byte. Every
// damaged source must end as its index entry says. Skipped when the fixtures
// are absent.
#include "PipelineTestUtil.h"

#include "Brask/FileSystem/FileCollection.h"
#include "Brask/Transcode/TranscodeMulti.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

using namespace PipelineTest;
using namespace Brask::Transcode;
using namespace std::chrono_literals;
using VektoraTest::CScratchDir;
using VektoraTest::ReadFileBytes;

namespace fs = std::filesystem;

namespace {

// The source files a drop of these paths converts: the collection's files
// whose extension is vsmp, in collection order.
wxArrayString SourcesOf(const wxArrayString& dropped)
{
    const std::unique_ptr<Brask::FileSystem::CFileCollection> collection =
        Brask::FileSystem::CFileCollection::S_Create(dropped);
    wxArrayString sources;
    for (auto it = collection->Begin(); it != collection->End(); ++it) {
        if (it->GetExtension() == Brask::FileSystem::CFileExtension("vsmp"))
            sources.Add(it->GetFullPath());
    }
    return sources;
}

struct SOutcome {
    ITranscode::EResult result = ITranscode::EResult::eSuccess;
    std::string text; // the status text of a failure
    unsigned done = 0;
};

// Runs one batch to its end, as the controller does.
SOutcome Convert(const wxArrayString& sources, std::unique_ptr<CTranscodeMulti>& batch, CTranscodeRecorder& client)
{
    Brask::Transcode::STranscodeInfo info;
    info.transcodeInfo = Brask::Codec::STranscodeInfo(1, 58);
    info.targetCodec = Brask::Codec::SCodec(3, 2);
    // The index tells what the conversion itself makes of each file; some
    // damaged sources convert into results the verifier would refuse.
    info.check = nullptr;
    batch = std::make_unique<CTranscodeMulti>(client, info, sources, CTranscodeMulti::eOutputSubFolder);
    SOutcome outcome;
    outcome.result = batch->TranscodeAsync();
    if (outcome.result == ITranscode::EResult::eSuccess) {
        EXPECT_TRUE(WaitFor([&] { return !client.completed.empty(); }, std::chrono::seconds(300)));
        Settle(30ms);
        EXPECT_EQ(client.completed.size(), 1u);
        outcome.result = client.completed.empty() ? static_cast<ITranscode::EResult>(-99) : client.completed[0];
    }
    if (outcome.result != ITranscode::EResult::eSuccess)
        outcome.text = S(batch->GetErrorText(outcome.result));
    outcome.done = batch->GetDoneCnt();
    return outcome;
}

class FixtureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fixtures = VektoraTest::FixturesDir();
        if (fixtures.empty() || !fs::is_directory(fs::path(fixtures) / "sources"))
            GTEST_SKIP() << "reference fixtures absent";
    }
    void TearDown() override
    {
        batch.reset();
        Settle(30ms);
    }

    // A writable copy of a fixture folder.
    std::string Copy(const fs::path& from, const std::string& name)
    {
        const fs::path to = fs::path(scratch.Path()) / name;
        fs::copy(from, to, fs::copy_options::recursive);
        for (const auto& entry : fs::recursive_directory_iterator(to))
            fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
        fs::permissions(to, fs::perms::owner_all, fs::perm_options::add);
        return to.string();
    }

    std::string fixtures;
    CScratchDir scratch;
    std::unique_ptr<CTranscodeMulti> batch;
};

} // namespace

TEST_F(FixtureTest, EverySourceConvertsToTheReferenceBytes)
{
    unsigned compared = 0;
    for (const auto& group : fs::directory_iterator(fs::path(fixtures) / "sources")) {
        if (!group.is_directory())
            continue;
        const std::string name = group.path().filename().string();
        SCOPED_TRACE(name);
        const std::string folder = Copy(group.path(), name);
        wxArrayString dropped;
        dropped.Add(W(folder));
        const wxArrayString sources = SourcesOf(dropped);
        ASSERT_FALSE(sources.IsEmpty());

        CTranscodeRecorder client;
        const SOutcome outcome = Convert(sources, batch, client);
        EXPECT_EQ(outcome.result, ITranscode::EResult::eSuccess)
            << outcome.text << " (" << (outcome.done < sources.GetCount() ? S(sources[outcome.done]) : "") << ")";

        // Every reference result, and nothing else, was written.
        const fs::path expectedDir = fs::path(fixtures) / "expected" / name / "vsmp3";
        std::vector<std::string> expectedNames;
        for (const auto& entry : fs::directory_iterator(expectedDir))
            expectedNames.push_back(entry.path().filename().string());
        std::sort(expectedNames.begin(), expectedNames.end());
        EXPECT_EQ(ListDir(folder + "/vsmp3"), expectedNames);
        for (const std::string& file : expectedNames) {
            const std::string written = folder + "/vsmp3/" + file;
            if (!VektoraTest::PathExists(written))
                continue;
            EXPECT_TRUE(ReadFileBytes(written) == ReadFileBytes((expectedDir / file).string())) << file;
            ++compared;
        }
    }
    EXPECT_GT(compared, 0u);
}

TEST_F(FixtureTest, DamagedSourcesEndAsTheIndexSays)
{
    const fs::path damaged = fs::path(fixtures) / "damaged";
    std::ifstream in(damaged / "index.json");
    ASSERT_TRUE(in.good());
    const nlohmann::json index = nlohmann::json::parse(in);
    for (const nlohmann::json& entry : index.at("files")) {
        const std::string file = entry.at("file").get<std::string>();
        SCOPED_TRACE(file);
        // A damaged file is named "<damage group>-<name>"; its reference result
        // was made under the name alone, which format 1 keeps in the file.
        std::string name = fs::path(file).filename().string();
        name = name.substr(name.find('-') + 1);
        const fs::path folder = fs::path(scratch.Path()) / ("case-" + fs::path(name).stem().string());
        fs::create_directories(folder);
        const fs::path source = folder / name;
        fs::copy_file(fs::path(fixtures) / file, source);
        fs::permissions(source, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);

        wxArrayString sources;
        sources.Add(W(source.string()));
        CTranscodeRecorder client;
        const SOutcome outcome = Convert(sources, batch, client);
        const std::string result = (folder / "vsmp3" / (fs::path(name).stem().string() + ".vsmp3")).string();

        if (entry.at("outcome") == "converted") {
            EXPECT_EQ(outcome.result, ITranscode::EResult::eSuccess) << outcome.text;
            const std::string expected = (damaged.parent_path() / entry.at("expected").get<std::string>()).string();
            ASSERT_TRUE(VektoraTest::PathExists(result));
            EXPECT_TRUE(ReadFileBytes(result) == ReadFileBytes(expected));
        } else {
            EXPECT_NE(outcome.result, ITranscode::EResult::eSuccess);
            // A second refusal the index accepts just as well (for example a
            // stroke refused at decoding, which the reference refuses later).
            bool alsoAcceptable = false;
            for (const nlohmann::json& other : entry.value("also_acceptable", nlohmann::json::array())) {
                if (other.value("outcome", "") != "refused")
                    continue;
                if (other.contains("status_text") && other.at("status_text").get<std::string>() == outcome.text)
                    alsoAcceptable = true;
                if (other.contains("status_text_prefix") &&
                    outcome.text.rfind(other.at("status_text_prefix").get<std::string>(), 0) == 0)
                    alsoAcceptable = true;
            }
            if (alsoAcceptable) {
                SUCCEED();
            } else if (entry.value("open", false)) {
                // Any clean refusal is right.
                EXPECT_TRUE(outcome.text.rfind("Decode error: ", 0) == 0 ||
                            outcome.text.rfind("Encode error: ", 0) == 0)
                    << outcome.text;
            } else {
                EXPECT_EQ(outcome.text, entry.at("status_text").get<std::string>());
            }
            EXPECT_FALSE(VektoraTest::PathExists(result));
            EXPECT_TRUE(ListDir((folder / "vsmp3").string()).empty()) << "nothing partial is left";
        }
        batch.reset();
    }
}
