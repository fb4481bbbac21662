// The batch with the stand-in codec: output planning, progress per file, one
// report per batch, files strictly one after another, the first failure ending
// the batch, and deletion in the middle of a file.
#include "FakeCodec.h"
#include "PipelineTestUtil.h"

#include <gtest/gtest.h>

#include "Brask/FileSystem/FileCollection.h"

#include <wx/log.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

using namespace PipelineTest;
using namespace Brask::Codec;
using namespace Brask::Transcode;
using namespace std::chrono_literals;
using VektoraTest::CScratchDir;
using VektoraTest::PathExists;
using VektoraTest::ReadFileBytes;
using VektoraTest::WriteFileBytes;

namespace {

// Fixture for the batch tests: each test builds its sources in a scratch folder and runs a
// CFakeTranscodeMulti against plan and client. TearDown then checks that the live counts of
// transcoders, decoders and encoders are back to zero.
class TranscodeMultiTest : public ::testing::Test {
protected:
    // s_live is static and so outlives a single test; zeroing it here makes TearDown's check count
    // only this test's transcoders.
    void SetUp() override { CFakeTranscode::s_live = 0; }

    // The gates are opened before the batch is reset because the deletion tests show that deleting
    // a transcoder waits for stroke jobs still running, so a gate left held would keep reset from
    // returning. The 30 ms settle lets delayed deletions fire before the counts are read.
    void TearDown() override
    {
        plan.decodeGate.ReleaseAll();
        plan.encodeGate.ReleaseAll();
        batch.reset();
        Settle(30ms); // delayed deletions
        EXPECT_EQ(CFakeTranscode::s_live.load(), 0);
        EXPECT_EQ(plan.liveDecoders.load(), 0);
        EXPECT_EQ(plan.liveEncoders.load(), 0);
    }

    // Every batch in this file converts with the same transcode stamp and target codec; only the
    // inputs and the output mode vary.
    static Brask::Transcode::STranscodeInfo Info()
    {
        Brask::Transcode::STranscodeInfo info;
        info.transcodeInfo = Brask::Codec::STranscodeInfo(1, 58);
        info.targetCodec = SCodec(3, 2);
        info.check = nullptr; // the stand-in codec's results cannot be verified
        return info;
    }

    // The instrument is kept in sources under its full path so ExpectConverted can compare a
    // result with it later. A different seed gives different sample data, and a second call with
    // the same relative path replaces both the file and the entry.
    std::string Source(const std::string& relative, unsigned strokes, unsigned seed = 1)
    {
        const std::string path = scratch.File(relative);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        sources[path] = MakeFakeInstrument(strokes, seed);
        WriteFakeFile(path, sources[path]);
        return path;
    }

    // Only builds the batch; nothing runs until TranscodeAsync, so tests that must hold a gate
    // first or call a handler directly use this instead of Run.
    void Make(const std::vector<std::string>& inputs, CTranscodeMulti::EOutput mode = CTranscodeMulti::eOutputSubFolder)
    {
        wxArrayString list;
        for (const std::string& input : inputs)
            list.Add(W(input));
        batch = std::make_unique<CFakeTranscodeMulti>(plan, client, Info(), list, mode);
    }

    // A start that fails at once is returned as it is, with no wait, because such a failure brings
    // no completion report. Otherwise it waits for the report, settles 60 ms so that a second
    // report would be caught, and expects exactly one.
    ITranscode::EResult Run(const std::vector<std::string>& inputs,
                            CTranscodeMulti::EOutput mode = CTranscodeMulti::eOutputSubFolder)
    {
        Make(inputs, mode);
        const ITranscode::EResult started = batch->TranscodeAsync();
        if (started != ITranscode::EResult::eSuccess)
            return started;
        EXPECT_TRUE(WaitFor([&] { return !client.completed.empty(); }));
        Settle(60ms);
        EXPECT_EQ(client.completed.size(), 1u);
        // -99 is no result any test expects, so a missing report fails the caller's comparison
        // instead of passing as a real result.
        return client.completed.empty() ? static_cast<ITranscode::EResult>(-99) : client.completed[0];
    }

    // Compares the stroke count and each stroke's samples only; sources.at throws if the source
    // was not made through Source.
    void ExpectConverted(const std::string& source, const std::string& output)
    {
        SFakeInstrument written;
        ASSERT_TRUE(ReadFakeFile(output, &written)) << output;
        const SFakeInstrument& expected = sources.at(source);
        ASSERT_EQ(written.strokes.size(), expected.strokes.size());
        for (size_t i = 0; i < expected.strokes.size(); ++i)
            EXPECT_EQ(written.strokes[i].samples, expected.strokes[i].samples) << output << " stroke " << i;
    }

    // Temporary folder that holds every source and result of one test.
    CScratchDir scratch;
    // Shared with the codec objects: it holds the gates, the decode and encode event log, the live
    // counters and the failure settings that tests set.
    SFakePlan plan;
    // Records what the batch reports: progress values, errors and their texts, completion results,
    // and the combined list of events.
    CTranscodeRecorder client;
    // Held in a unique_ptr so a test can delete the batch in the middle of a run, and TearDown can
    // delete it before checking the counters.
    std::unique_ptr<CFakeTranscodeMulti> batch;
    std::map<std::string, SFakeInstrument> sources;
};

} // namespace

// Results go into a "vsmp3" folder beside each source, in input order, and the extension is
// replaced in lower case whatever its case, so "Upright.VSMP" becomes "Upright.vsmp3". The two
// Pianos sources share one result folder.
TEST_F(TranscodeMultiTest, PlansAResultFolderBesideEachSource)
{
    const std::string a = Source("Pianos/Grand.vsmp", 2);
    const std::string b = Source("Pianos/Upright.VSMP", 2);
    const std::string c = Source("Organs/A.VSMP", 1);
    ASSERT_EQ(Run({a, b, c}), ITranscode::EResult::eSuccess);

    const wxArrayString& outputs = batch->GetOutputFiles();
    ASSERT_EQ(outputs.GetCount(), 3u);
    EXPECT_EQ(S(outputs[0]), scratch.File("Pianos/vsmp3/Grand.vsmp3"));
    EXPECT_EQ(S(outputs[1]), scratch.File("Pianos/vsmp3/Upright.vsmp3"));
    EXPECT_EQ(S(outputs[2]), scratch.File("Organs/vsmp3/A.vsmp3"));
    EXPECT_EQ(ListDir(scratch.File("Pianos/vsmp3")), (std::vector<std::string>{"Grand.vsmp3", "Upright.vsmp3"}));
    ExpectConverted(a, S(outputs[0]));
    ExpectConverted(b, S(outputs[1]));
    ExpectConverted(c, S(outputs[2]));
}

namespace {

// Runs in another working folder (and with another home folder) for its life.
class CWorkingFolder {
public:
    // HOME is saved as an empty string when it is unset. Both the working folder and HOME are
    // process-wide, so every thread sees the change while the object lives.
    CWorkingFolder(const std::string& folder, const std::string& home)
        : m_old(std::filesystem::current_path()), m_oldHome(std::getenv("HOME") ? std::getenv("HOME") : "")
    {
        std::filesystem::current_path(folder);
        ::setenv("HOME", home.c_str(), 1);
    }
    // Puts back the folder and the HOME value saved by the constructor.
    ~CWorkingFolder()
    {
        std::filesystem::current_path(m_old);
        ::setenv("HOME", m_oldHome.c_str(), 1);
    }

private:
    std::filesystem::path m_old;
    std::string m_oldHome;
};

} // namespace

// Result paths are built from the path as the system resolves it: nothing is
// folded or expanded as text.
TEST(TranscodeMultiPlanning, ResultPathsFollowTheSystemNotTheText)
{
    // HOME points at scratch/home so that, if "~" were expanded, results would land there and the
    // expectations below would fail.
    CScratchDir scratch;
    std::filesystem::create_directories(scratch.File("home"));
    const CWorkingFolder working(scratch.Path(), scratch.File("home"));
    // The working folder is read back from the system after the change, so the expectations use
    // the same spelling that the code under test sees.
    const std::string cwd = std::filesystem::current_path().string();
    // Relative inputs get the working folder in front, and "~", "~old", ".." and "//" stay as
    // written. A name with no extension, or with only a leading dot, gets ".vsmp3" appended. Only
    // the last extension is replaced, so "a.b.VSMP" gives "a.b.vsmp3", and a file at the root gets
    // "/vsmp3".
    const std::pair<std::string, std::string> cases[] = {
        {"Grand.vsmp", cwd + "/vsmp3/Grand.vsmp3"},
        {"~/Grand.vsmp", cwd + "/~/vsmp3/Grand.vsmp3"},       // a folder named "~"
        {"~old/Grand.vsmp", cwd + "/~old/vsmp3/Grand.vsmp3"}, // no user's home either
        {"link/../Grand.vsmp", cwd + "/link/../vsmp3/Grand.vsmp3"},
        {"a//b/Grand.vsmp", cwd + "/a//b/vsmp3/Grand.vsmp3"},
        {"/abs/~x/a~b/~.vsmp", "/abs/~x/a~b/vsmp3/~.vsmp3"},
        {"/abs/~", "/abs/vsmp3/~.vsmp3"},
        {"/abs/.hidden", "/abs/vsmp3/.hidden.vsmp3"},
        {"/abs/a.b.VSMP", "/abs/vsmp3/a.b.vsmp3"},
        {"/x.vsmp", "/vsmp3/x.vsmp3"},
    };
    for (const auto& [input, output] : cases) {
        // S_GetOutputPath joins the folder from S_GetSubFolder with the file's name and the new
        // extension.
        const wxString folder = CTranscodeMulti::S_GetSubFolder(W(input), "vsmp3");
        EXPECT_EQ(S(CTranscodeMulti::S_GetOutputPath(folder, W(input), "vsmp3")), output) << input;
    }

    // A working folder that is gone cannot be named: a relative path then gets
    // no result path at all (never one at the top of the file system).
    std::filesystem::create_directories(scratch.File("gone"));
    // The test changes into the folder and then removes it, so the process's working folder no
    // longer has a name.
    std::filesystem::current_path(scratch.File("gone"));
    std::filesystem::remove(scratch.File("gone"));
    // Keeps the widget library's log messages from the failing lookups out of the test output.
    wxLogNull quiet;
    EXPECT_EQ(S(CTranscodeMulti::S_GetSubFolder(W("Grand.vsmp"), "vsmp3")), "");
    // An empty folder gives an empty output path.
    EXPECT_EQ(S(CTranscodeMulti::S_GetOutputPath(wxString(), W("Grand.vsmp"), "vsmp3")), "");
    // An absolute input needs no working folder and still gets its sub folder.
    EXPECT_EQ(S(CTranscodeMulti::S_GetSubFolder(W("/abs/Grand.vsmp"), "vsmp3")), "/abs/vsmp3");
}

// Converted through such paths, each result lands beside the source the
// system opened: through "link/.." above the link's target, in a folder named
// "~", and beside a link to a file.
TEST_F(TranscodeMultiTest, ResultsLandBesideTheSourceTheSystemOpens)
{
    const std::string real = Source("real/Grand.vsmp", 2);
    std::filesystem::create_directories(scratch.File("real/sub"));
    // "link" points at real/sub, so the system resolves "link/../Grand.vsmp" to real/Grand.vsmp,
    // while folding the text would give scratch/Grand.vsmp.
    std::filesystem::create_directory_symlink(scratch.File("real/sub"), scratch.File("link"));
    const std::string tilde = Source("~/Upright.vsmp", 1, 2);
    std::filesystem::create_directories(scratch.File("links"));
    // A link to a file: the result is named after the link and placed beside it, with the content
    // of the real file.
    std::filesystem::create_symlink(real, scratch.File("links/Alias.vsmp"));
    std::filesystem::create_directories(scratch.File("home"));
    // Set after the sources are made; Source returns absolute paths, so only the relative inputs
    // below depend on it.
    const CWorkingFolder working(scratch.Path(), scratch.File("home"));

    ASSERT_EQ(Run({"link/../Grand.vsmp", "~/Upright.vsmp", scratch.File("links/Alias.vsmp")}),
              ITranscode::EResult::eSuccess);
    // real is the expected content for both the "link/.." input and the alias, since both open the
    // same file.
    ExpectConverted(real, scratch.File("real/vsmp3/Grand.vsmp3"));
    ExpectConverted(tilde, scratch.File("~/vsmp3/Upright.vsmp3"));
    ExpectConverted(real, scratch.File("links/vsmp3/Alias.vsmp3"));
    // These folders are where results would land if "..", "~" or the link were treated as text:
    // the working folder, the home folder, and the link's own target folder.
    EXPECT_FALSE(PathExists(scratch.File("vsmp3")));
    EXPECT_FALSE(PathExists(scratch.File("home/vsmp3")));
    EXPECT_FALSE(PathExists(scratch.File("real/sub/vsmp3")));
}

// Names whose bytes differ but would read alike as text (one of them is no
// UTF-8 at all): a drop of their folder converts each file once, under its own
// name, into a result of its own.
TEST_F(TranscodeMultiTest, LookAlikeNamesEachConvertToTheirOwnResult)
{
    const std::vector<std::string> names = {"\xC2\xA9", "\xC3\x82\xC2\xA9", "\xA9x", "\xC2\xA9x"};
    // Each name gets i+1 strokes and seed i+1, so every source differs, and a result written under
    // the wrong name would fail ExpectConverted.
    for (size_t i = 0; i < names.size(); ++i)
        Source("drop/" + names[i] + ".vsmp", static_cast<unsigned>(i + 1), static_cast<unsigned>(i + 1));

    wxArrayString dropped;
    dropped.Add(W(scratch.File("drop")));
    // The folder is expanded by CFileCollection, as a drop would be; the count check shows that no
    // name was lost or merged on the way.
    const std::unique_ptr<Brask::FileSystem::CFileCollection> collection =
        Brask::FileSystem::CFileCollection::S_Create(dropped);
    wxArrayString inputs;
    collection->GetFileNames(inputs);
    ASSERT_EQ(inputs.GetCount(), names.size());
    // Built directly because the inputs already come as a wxArrayString from the collection.
    batch = std::make_unique<CFakeTranscodeMulti>(plan, client, Info(), inputs, CTranscodeMulti::eOutputSubFolder);
    ASSERT_EQ(batch->TranscodeAsync(), ITranscode::EResult::eSuccess);
    ASSERT_TRUE(WaitFor([&] { return !client.completed.empty(); }));
    Settle(60ms);
    ASSERT_EQ(client.completed, (std::vector<ITranscode::EResult>{ITranscode::EResult::eSuccess}));

    std::vector<std::string> expected;
    for (const std::string& name : names) {
        expected.push_back(name + ".vsmp3");
        ExpectConverted(scratch.File("drop/" + name + ".vsmp"), scratch.File("drop/vsmp3/" + name + ".vsmp3"));
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ListDir(scratch.File("drop/vsmp3")), expected);
}

// In eOutputTempFolder mode the result goes into the batch's own temporary folder, under the same
// file name as in sub-folder mode, and no folder is made beside the source.
TEST_F(TranscodeMultiTest, ModeZeroWritesIntoTheBatchsTemporaryFolder)
{
    const std::string a = Source("Pianos/Grand.vsmp", 2);
    ASSERT_EQ(Run({a}, CTranscodeMulti::eOutputTempFolder), ITranscode::EResult::eSuccess);
    const std::string temp = S(batch->GetTempDir());
    ASSERT_FALSE(temp.empty());
    EXPECT_EQ(S(batch->GetOutputFiles()[0]), temp + "/Grand.vsmp3");
    ExpectConverted(a, temp + "/Grand.vsmp3");
    EXPECT_FALSE(PathExists(scratch.File("Pianos/vsmp3")));
    // The batch is reset here rather than in TearDown so the removal of its folder can be checked.
    batch.reset();
    EXPECT_FALSE(PathExists(temp)) << "the folder goes with the batch";
}

// The files are reported and their results put in place strictly one after
// another; the work overlaps: the next file is decoded while one is encoded.
TEST_F(TranscodeMultiTest, ThreeFilesConvertOneAfterAnotherWithProgressPerFile)
{
    const std::string a = Source("x/a.vsmp", 20, 1); // more strokes than the thread limit
    const std::string b = Source("x/b.vsmp", 3, 2);
    const std::string c = Source("x/c.vsmp", 17, 3);
    ASSERT_EQ(Run({a, b, c}), ITranscode::EResult::eSuccess);
    // Progress is reported once per finished file as done*100/3, truncated: 1 gives 33, 2 gives 66
    // and 3 gives 100. "completed 0" is eSuccess.
    EXPECT_EQ(client.events, (std::vector<std::string>{"progress 33", "progress 66", "progress 100", "completed 0"}));
    const std::vector<std::string> events = plan.Events();
    // Gives an event's position in the log; an event that never happened gets events.size(), which
    // places it after everything that was logged.
    const auto at = [&](const std::string& event) {
        return std::find(events.begin(), events.end(), event) - events.begin();
    };
    // Four events per file: decode start and end, then encode start and end.
    ASSERT_EQ(events.size(), 12u);
    for (const char* file : {"a", "b", "c"}) {
        const std::string f(file);
        EXPECT_LT(at("D+" + f), at("D-" + f));
        EXPECT_LT(at("D-" + f), at("E+" + f)) << "a file is decoded whole before it is encoded";
        EXPECT_LT(at("E+" + f), at("E-" + f));
    }
    // One decode at a time, one encode at a time, and the results in order.
    EXPECT_LT(at("D-a"), at("D+b"));
    EXPECT_LT(at("D-b"), at("D+c"));
    EXPECT_LT(at("E-a"), at("E-b"));
    EXPECT_LT(at("E-b"), at("E-c"));
    ExpectConverted(a, scratch.File("x/vsmp3/a.vsmp3"));
    ExpectConverted(b, scratch.File("x/vsmp3/b.vsmp3"));
    ExpectConverted(c, scratch.File("x/vsmp3/c.vsmp3"));
    // All three files are counted as done, and the batch is idle once completion has been
    // reported.
    EXPECT_EQ(batch->GetDoneCnt(), 3u);
    EXPECT_FALSE(batch->IsBusy());
}

TEST_F(TranscodeMultiTest, TheSecondOfThreeFailingEndsTheBatchAndKeepsTheFirstResult)
{
    const std::string a = Source("x/a.vsmp", 3, 1);
    const std::string b = Source("x/b.vsmp", 3, 2);
    const std::string c = Source("x/c.vsmp", 3, 3);
    // Stroke 1 of b is marked to fail decoding and the file is written again, since Source already
    // wrote it without the mark.
    sources[b].strokes[1].decodeFails = true;
    WriteFakeFile(b, sources[b]);

    EXPECT_EQ(Run({a, b, c}), ITranscode::EResult::eDecodeError);
    // Only a's progress arrives; "completed 2" carries eDecodeError, the same value Run returns
    // here.
    EXPECT_EQ(client.events, (std::vector<std::string>{"progress 33", "completed 2"}));
    EXPECT_EQ(S(batch->GetErrorText(ITranscode::EResult::eDecodeError)), "Decode error: Decode failed");
    ExpectConverted(a, scratch.File("x/vsmp3/a.vsmp3"));
    EXPECT_EQ(ListDir(scratch.File("x/vsmp3")), std::vector<std::string>{"a.vsmp3"});
    // Events are named by file stem, and no event prefix contains 'c', so any event of the third
    // file would show up here.
    for (const std::string& event : plan.Events())
        EXPECT_EQ(event.find('c'), std::string::npos) << "the third file never started: " << event;
}

TEST_F(TranscodeMultiTest, AFailedFileLeavesItsEarlierResultUntouched)
{
    const std::string a = Source("x/a.vsmp", 3, 1);
    const std::string b = Source("x/b.vsmp", 3, 2);
    std::filesystem::create_directories(scratch.File("x/vsmp3"));
    const std::vector<uint8_t> earlier = {'o', 'l', 'd'};
    // An earlier result for b, written before the run; it must survive.
    WriteFileBytes(scratch.File("x/vsmp3/b.vsmp3"), earlier);
    plan.encodeStrokeThrow[2] = 0; // every file's stroke 2 fails to encode

    // Every file fails at stroke 2, so a fails first and the batch ends there; b is never
    // converted.
    EXPECT_EQ(Run({a, b}), ITranscode::EResult::eEncodeError);
    EXPECT_EQ(S(batch->GetErrorText(ITranscode::EResult::eEncodeError)), "Encode error: Encoding failed to expand");
    EXPECT_EQ(ReadFileBytes(scratch.File("x/vsmp3/b.vsmp3")), earlier);
    // The listing shows that the failed file left no partial result of its own.
    EXPECT_EQ(ListDir(scratch.File("x/vsmp3")), std::vector<std::string>{"b.vsmp3"});
}

TEST_F(TranscodeMultiTest, AResultFolderThatCannotBeMadeStopsTheBatchBeforeItStarts)
{
    const std::string a = Source("one/a.vsmp", 2);
    const std::string b = Source("two/b.vsmp", 2);
    const std::string c = Source("three/c.vsmp", 2);
    // A plain file at three/vsmp3 makes creating that folder fail.
    WriteFileBytes(scratch.File("three/vsmp3"), {1}); // a file where the folder should go

    // The folder failure comes back from TranscodeAsync itself, so Run returns it without waiting.
    EXPECT_EQ(Run({a, b, c}), ITranscode::EResult::eFileError);
    // The reason goes to the client's error callback with the folder named, while GetErrorText
    // gives only "File error" with no detail.
    EXPECT_EQ(client.errors, std::vector<ITranscode::EResult>{ITranscode::EResult::eFileError});
    EXPECT_EQ(client.errorTexts,
              std::vector<std::string>{"Unable to create folder '" + scratch.File("three/vsmp3") + "'"});
    EXPECT_EQ(S(batch->GetErrorText(ITranscode::EResult::eFileError)), "File error");
    Settle();
    EXPECT_TRUE(client.completed.empty());
    // All result folders are made before any file is converted, so this failure stops the batch
    // before the codec runs.
    EXPECT_TRUE(plan.Events().empty()) << "no file was converted";
    // The folders made for the first two go again: the batch left them empty.
    EXPECT_FALSE(PathExists(scratch.File("one/vsmp3")));
    EXPECT_FALSE(PathExists(scratch.File("two/vsmp3")));
}

// A missing first file comes back as the return value of TranscodeAsync; the batch is not left
// busy, and no completion report follows.
TEST_F(TranscodeMultiTest, AFirstFileThatCannotStartFailsAtOnce)
{
    const std::string b = Source("x/b.vsmp", 2);
    EXPECT_EQ(Run({scratch.File("x/missing.vsmp"), b}), ITranscode::EResult::eDecodeError);
    EXPECT_EQ(S(batch->GetErrorText(ITranscode::EResult::eDecodeError)), "Decode error: Unable to open input file");
    EXPECT_FALSE(batch->IsBusy());
    Settle();
    EXPECT_TRUE(client.completed.empty());
}

TEST_F(TranscodeMultiTest, ALaterFileThatCannotStartEndsTheBatch)
{
    const std::string a = Source("x/a.vsmp", 2);
    // A missing second file fails only when its turn comes, so it arrives as a completion after
    // a's progress of 50 (one file of two).
    EXPECT_EQ(Run({a, scratch.File("x/missing.vsmp")}), ITranscode::EResult::eDecodeError);
    EXPECT_EQ(client.events, (std::vector<std::string>{"progress 50", "completed 2"}));
    EXPECT_EQ(S(batch->GetErrorText(ITranscode::EResult::eDecodeError)), "Decode error: Unable to open input file");
}

TEST_F(TranscodeMultiTest, ABusyBatchRefusesASecondStart)
{
    const std::string a = Source("x/a.vsmp", 4);
    // Holding every decode keeps the first file running, so the batch is still busy at the second
    // start.
    plan.decodeGate.HoldAll();
    Make({a});
    ASSERT_EQ(batch->TranscodeAsync(), ITranscode::EResult::eSuccess);
    EXPECT_TRUE(batch->IsBusy());
    // The refused start returns eBusy and leaves the running batch alone: it still completes once,
    // with eSuccess.
    EXPECT_EQ(batch->TranscodeAsync(), ITranscode::EResult::eBusy);
    plan.decodeGate.ReleaseAll();
    ASSERT_TRUE(WaitFor([&] { return !client.completed.empty(); }));
    Settle();
    EXPECT_EQ(client.completed, std::vector<ITranscode::EResult>{ITranscode::EResult::eSuccess});
}

// A file with no strokes still gets a result with zero strokes and counts for its full share of
// progress.
TEST_F(TranscodeMultiTest, AFileWithoutStrokesIsConvertedAndReportedOnce)
{
    const std::string a = Source("x/a.vsmp", 0);
    const std::string b = Source("x/b.vsmp", 2);
    ASSERT_EQ(Run({a, b}), ITranscode::EResult::eSuccess);
    EXPECT_EQ(client.events, (std::vector<std::string>{"progress 50", "progress 100", "completed 0"}));
    ExpectConverted(a, scratch.File("x/vsmp3/a.vsmp3"));
}

// Nothing is started: the handler is called as if file 0 of 3 had reported. Its share is a third,
// so 50 gives 50/3 = 16 and 100 gives 33.
TEST_F(TranscodeMultiTest, InFileProgressIsScaledIntoTheFilesShare)
{
    Make({scratch.File("a.vsmp"), scratch.File("b.vsmp"), scratch.File("c.vsmp")});
    batch->OnTranscodeProgress(50);
    batch->OnTranscodeProgress(100);
    EXPECT_EQ(client.progress, (std::vector<unsigned>{16, 33}));
}

TEST_F(TranscodeMultiTest, DeletingTheBatchMidFileEndsItsRunAndLeavesNoPartialFile)
{
    const std::string a = Source("x/a.vsmp", 2, 1);
    const std::string b = Source("x/b.vsmp", 8, 2);
    // Once a's result is done, y/vsmp3 must already exist (checked below), which shows that every
    // result folder is made at the start.
    const std::string c = Source("y/c.vsmp", 2, 3); // never reached
    std::filesystem::create_directories(scratch.File("x/vsmp3"));
    const std::vector<uint8_t> earlier = {'o', 'l', 'd'};
    WriteFileBytes(scratch.File("x/vsmp3/b.vsmp3"), earlier);
    plan.encodeGate.Hold(3); // strokes 1 and 2 of the first file pass; b's stroke 3 waits

    Make({a, b, c});
    ASSERT_EQ(batch->TranscodeAsync(), ITranscode::EResult::eSuccess);
    // Waits until one of b's strokes is held at the gate and a's progress has arrived.
    ASSERT_TRUE(WaitFor([&] { return plan.encodeGate.Waiting() >= 1 && !client.progress.empty(); }));
    EXPECT_EQ(client.progress, std::vector<unsigned>{33});
    EXPECT_TRUE(PathExists(scratch.File("y/vsmp3"))) << "made before the first file";
    {
        // CLater opens the gate after 200 ms while reset waits for b's held stroke job, so
        // activeStrokes is zero by the time reset returns.
        CLater release(200ms, [&] { plan.encodeGate.ReleaseAll(); });
        batch.reset();
        EXPECT_EQ(plan.activeStrokes.load(), 0);
    }
    // Gives any late report or delayed deletion time to happen before the checks.
    Settle();
    EXPECT_TRUE(client.completed.empty());
    // b's earlier bytes survive because the interrupted conversion never replaced them, and a's
    // finished result stays.
    EXPECT_EQ(ReadFileBytes(scratch.File("x/vsmp3/b.vsmp3")), earlier);
    EXPECT_EQ(ListDir(scratch.File("x/vsmp3")), (std::vector<std::string>{"a.vsmp3", "b.vsmp3"}));
    EXPECT_FALSE(PathExists(scratch.File("y/vsmp3"))) << "the batch's empty folder goes with it";
}

TEST_F(TranscodeMultiTest, ABatchNeverOverwritesAResultItWrote)
{
    // Pairs of sources with one result: the second of each fails when its
    // turn comes, naming the first; the first's result stays.
    struct SCase {
        const char* what;
        std::string first;
        std::string second; // as given to the batch
    };
    // The link to k is made before k exists; Source creates k inside the loop.
    std::filesystem::create_directories(scratch.File("elsewhere"));
    std::filesystem::create_directory_symlink(scratch.File("k"), scratch.File("elsewhere/link"));
    const std::vector<SCase> cases = {
        {"names that differ in case only", "k/A.vsmp", "k/A.VSMP"},
        {"one folder through a link", "k/B.vsmp", "elsewhere/link/B.VSMP"},
        {"one folder through '..'", "k/C.vsmp", "k/sub/../C.Vsmp"},
    };
    // k/sub must exist so the system can resolve "k/sub/.." in the third case.
    std::filesystem::create_directories(scratch.File("k/sub"));
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string first = Source(c.first, 2, 1);
        // The second source has 3 strokes against the first's 2, so a result overwritten by it
        // would fail ExpectConverted.
        const std::string second = Source(c.second, 3, 2);
        const std::string third = Source("k/third.vsmp", 1, 3);
        // A fresh recorder for each case, so the events of the previous case are not counted.
        client = CTranscodeRecorder();
        EXPECT_EQ(Run({first, second, third}), ITranscode::EResult::eFileError);
        // The first file completes (33), and the second then fails with "completed 1", which is
        // eFileError.
        EXPECT_EQ(client.events, (std::vector<std::string>{"progress 33", "completed 1"}));
        EXPECT_EQ(S(batch->GetErrorText(ITranscode::EResult::eFileError)),
                  "File error: Same result as '" + first + "'");
        const std::string result = S(batch->GetOutputFiles()[0]);
        ExpectConverted(first, result);
        EXPECT_FALSE(PathExists(scratch.File("k/vsmp3/third.vsmp3"))) << "the batch ends at the failure";
        // Deleted and settled inside the loop so the next case starts with no transcoder left over
        // and with its delayed deletions done.
        batch.reset();
        Settle(30ms);
    }
    // Different names in one folder share nothing.
    EXPECT_EQ(CTranscodeMulti::S_FindSameResults(wxArrayString()), std::vector<int>{});
    wxArrayString results;
    for (const char* name : {"k/vsmp3/a.vsmp3", "k/vsmp3/b.vsmp3", "k/vsmp3/a.vsmp3", "", "", "k/sub/../vsmp3/b.vsmp3"})
        results.Add(W(*name ? scratch.File(name) : std::string()));
    // Each entry gets the index of an earlier entry with the same result, else -1. Entry 2 matches
    // 0, and entry 5 matches 1 once "k/sub/.." is resolved. The two empty names match nothing, not
    // even each other.
    EXPECT_EQ(CTranscodeMulti::S_FindSameResults(results), (std::vector<int>{-1, -1, 0, -1, -1, 1}));
}
