// The file-by-file run with the real codec: each file is reported before and
// after, the run's result check sees each complete result before it replaces
// anything, a rejected result fails its file and leaves an earlier result as it
// was, and the run goes on after failures when asked to. The verifier is such
// a check; a corruption injected into the result it decodes proves that a
// difference is caught.
#include "PipelineTestUtil.h"

#include "Brask/Transcode/TranscodeFileByFile.h"
#include "Brask/Transcode/Verifier.h"
#include "common/InstrumentFactory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace PipelineTest;
using namespace Brask::Transcode;
using namespace std::chrono_literals;
using VektoraTest::CScratchDir;
using VektoraTest::PathExists;
using VektoraTest::ReadFileBytes;
using VektoraTest::WriteFileBytes;

namespace {

namespace fs = std::filesystem;

std::string Name(const wxString& path)
{
    return fs::path(S(path)).filename().string();
}

class CRecordingReport : public IFileReport {
public:
    void OnFileBegin(unsigned index, unsigned count, const wxString& source, const wxString& target) override
    {
        events.push_back("begin " + std::to_string(index) + "/" + std::to_string(count) + " " + Name(source) + " -> " +
                         S(target));
    }
    void OnFileEnd(unsigned index, unsigned, const wxString& source, const wxString&, bool ok, const wxString& text,
                   const wxString& detail) override
    {
        events.push_back("end " + std::to_string(index) + " " + Name(source) + (ok ? " ok" : " failed: " + S(text)) +
                         (detail.empty() ? "" : " (" + S(detail) + ")"));
    }

    std::vector<std::string> events;
};

class TranscodeFileByFileTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        run.reset();
        Settle(30ms); // delayed deletions
    }

    // Small format 2 sources, A.vsmp, B.vsmp, ..., in a folder (made when missing).
    std::vector<std::string> Sources(const std::string& folder, int count)
    {
        const std::string dir = scratch.File(folder);
        fs::create_directories(dir);
        std::vector<std::string> paths;
        for (int i = 0; i < count; ++i) {
            VektoraTest::SInstrumentData instrument;
            VektoraTest::SynthesizeInstrument({{700 + 50 * i, 1}, {600, 2, 0, 250}}, instrument,
                                              static_cast<unsigned>(i + 3));
            paths.push_back(dir + "/" + std::string(1, static_cast<char>('A' + i)) + ".vsmp");
            VektoraTest::WriteInstrumentFile(paths.back(), instrument, Brask::Codec::SCodec(2, 1));
        }
        return paths;
    }

    std::string Result(const std::string& source) const
    {
        const fs::path p(source);
        return (p.parent_path() / "vsmp3" / (p.stem().string() + ".vsmp3")).string();
    }

    // Runs the inputs to the end; the outcome.
    ITranscode::EResult Run(const std::vector<std::string>& inputs, const CResultCheck& check, bool keepGoing)
    {
        wxArrayString list;
        for (const std::string& input : inputs)
            list.Add(W(input));
        STranscodeInfo parameters;
        parameters.transcodeInfo = Brask::Codec::STranscodeInfo(1, 58);
        parameters.targetCodec = Brask::Codec::SCodec(3, 2);
        parameters.check = check;
        parameters.keepGoing = keepGoing;
        run = std::make_unique<CTranscodeFileByFile>(client, parameters, list, &report);
        EXPECT_EQ(run->TranscodeAsync(), ITranscode::EResult::eSuccess);
        EXPECT_TRUE(WaitFor([&] { return !client.completed.empty(); }, std::chrono::seconds(120)));
        Settle(30ms);
        EXPECT_EQ(client.completed.size(), 1u);
        return client.completed.empty() ? static_cast<ITranscode::EResult>(-99) : client.completed[0];
    }

    // No part file stays in any result folder.
    void ExpectNoPartFiles()
    {
        for (const auto& entry : fs::recursive_directory_iterator(scratch.Path()))
            EXPECT_NE(entry.path().filename().string()[0], '.') << "a part file stays: " << entry.path();
    }

    CScratchDir scratch;
    CTranscodeRecorder client;
    CRecordingReport report;
    std::unique_ptr<CTranscodeFileByFile> run;
};

TEST_F(TranscodeFileByFileTest, ReportsEachFileAndShowsTheCheckEachCompleteResult)
{
    const std::vector<std::string> sources = Sources("in", 2);
    std::mutex mutex; // checks run on the workers
    std::vector<std::string> checked;
    const CResultCheck check = [&](const SWrittenResult& r) {
        const std::lock_guard<std::mutex> lock(mutex);
        EXPECT_TRUE(PathExists(S(r.file.GetPath()))) << "the complete result is there when it is checked";
        EXPECT_EQ(fs::path(S(r.file.GetPath())).parent_path(), fs::path(S(r.targetPath)).parent_path());
        EXPECT_NE(r.file.GetPath(), r.targetPath) << "checked before it replaces the target";
        EXPECT_FALSE(PathExists(S(r.targetPath)));
        EXPECT_EQ(r.strokes.size(), 2u) << "the strokes it was encoded from";
        EXPECT_TRUE(r.attributes.GetCommon().IsTranscoded());
        checked.push_back(Name(r.sourcePath));
        return wxString();
    };
    EXPECT_EQ(Run(sources, check, false), ITranscode::EResult::eSuccess);
    std::sort(checked.begin(), checked.end()); // B may be checked while A ends
    EXPECT_EQ(checked, (std::vector<std::string>{"A.vsmp", "B.vsmp"}));
    EXPECT_EQ(report.events,
              (std::vector<std::string>{"begin 0/2 A.vsmp -> " + Result(sources[0]), "end 0 A.vsmp ok",
                                        "begin 1/2 B.vsmp -> " + Result(sources[1]), "end 1 B.vsmp ok"}));
    EXPECT_EQ(client.progress, (std::vector<unsigned>{50, 100}));
    EXPECT_TRUE(PathExists(Result(sources[0])));
    EXPECT_TRUE(PathExists(Result(sources[1])));
    EXPECT_EQ(run->GetErrorText(ITranscode::EResult::eSuccess), "Success");
}

TEST_F(TranscodeFileByFileTest, StopsAtARejectedResultOrGoesOnWhenAsked)
{
    for (const bool keepGoing : {false, true}) {
        SCOPED_TRACE(keepGoing);
        const std::string folder = keepGoing ? "on" : "stop";
        const std::vector<std::string> good = Sources(folder, 3);
        const std::string broken = scratch.File(folder + "/Broken.vsmp");
        WriteFileBytes(broken, {'n', 'o'});
        fs::create_directories(fs::path(Result(good[0])).parent_path());
        WriteFileBytes(Result(good[0]), {'e', 'a', 'r', 'l', 'i', 'e', 'r'});
        client = CTranscodeRecorder();
        report = CRecordingReport();
        const CResultCheck check = [](const SWrittenResult& r) {
            return Name(r.sourcePath) == "A.vsmp" ? wxString("rejected") : wxString();
        };
        EXPECT_EQ(Run({good[0], broken, good[1], good[2]}, check, keepGoing), ITranscode::EResult::eCheckFailed);
        ASSERT_GE(report.events.size(), 2u);
        EXPECT_EQ(report.events[1], "end 0 A.vsmp failed: Verify error: rejected");
        EXPECT_EQ(run->GetErrorText(ITranscode::EResult::eCheckFailed), "Verify error: rejected");
        EXPECT_EQ(ReadFileBytes(Result(good[0])), (std::vector<uint8_t>{'e', 'a', 'r', 'l', 'i', 'e', 'r'}))
            << "a rejected result never replaces an earlier one";
        ExpectNoPartFiles();
        if (!keepGoing) {
            EXPECT_EQ(report.events.size(), 2u);
            EXPECT_FALSE(PathExists(Result(good[1])));
            continue;
        }
        EXPECT_EQ(report.events[3], "end 1 Broken.vsmp failed: Decode error: Unable to open input file");
        EXPECT_TRUE(PathExists(Result(good[1])));
        EXPECT_TRUE(PathExists(Result(good[2])));
        EXPECT_EQ(client.progress, (std::vector<unsigned>{25, 50, 75, 100}));
        EXPECT_EQ(run->GetFailedCnt(), 2u);
    }
}

// The next file is coded, written and checked while the current one ends, but
// it is put in place only after the current one: a run that stops at the
// current file leaves no later result, and reports keep their order.
TEST_F(TranscodeFileByFileTest, ALaterResultWrittenAheadIsPlacedOnlyAfterTheEarlierOne)
{
    for (const bool rejectFirst : {false, true}) {
        SCOPED_TRACE(rejectFirst);
        const std::vector<std::string> sources = Sources(rejectFirst ? "reject" : "accept", 2);
        client = CTranscodeRecorder();
        report = CRecordingReport();
        std::mutex mutex;
        std::condition_variable changed;
        bool laterChecked = false;
        // A's check waits until B's result has been written and checked.
        const CResultCheck check = [&](const SWrittenResult& r) {
            std::unique_lock<std::mutex> lock(mutex);
            if (Name(r.sourcePath) == "B.vsmp") {
                EXPECT_FALSE(PathExists(Result(sources[0]))) << "checked before A is placed";
                laterChecked = true;
                changed.notify_all();
                return wxString();
            }
            changed.wait_for(lock, 60s, [&] { return laterChecked; });
            if (!laterChecked)
                return wxString("B was not written ahead");
            return rejectFirst ? wxString("rejected") : wxString();
        };
        const ITranscode::EResult outcome = Run(sources, check, false);
        ExpectNoPartFiles();
        if (rejectFirst) {
            EXPECT_EQ(outcome, ITranscode::EResult::eCheckFailed);
            EXPECT_EQ(report.events,
                      (std::vector<std::string>{"begin 0/2 A.vsmp -> " + Result(sources[0]),
                                                "end 0 A.vsmp failed: Verify error: rejected"}));
            EXPECT_FALSE(PathExists(Result(sources[1]))) << "a result written ahead goes with the run";
            continue;
        }
        EXPECT_EQ(outcome, ITranscode::EResult::eSuccess);
        EXPECT_EQ(report.events,
                  (std::vector<std::string>{"begin 0/2 A.vsmp -> " + Result(sources[0]), "end 0 A.vsmp ok",
                                            "begin 1/2 B.vsmp -> " + Result(sources[1]), "end 1 B.vsmp ok"}));
        EXPECT_TRUE(PathExists(Result(sources[1])));
    }
}

// A file's audio goes once its strokes are coded (without a result check) or
// once its result has passed the check, and one more file is read ahead then:
// reports stay in order, and a run that stops at a failure leaves no result
// of a file after it, read ahead or not.
TEST_F(TranscodeFileByFileTest, FilesReadFurtherAheadStillEndInOrder)
{
    const CResultCheck verify = [](const SWrittenResult& r) { return VerifyResult(r); };
    for (const bool checked : {false, true}) {
        for (const bool keepGoing : {false, true}) {
            SCOPED_TRACE(std::string(checked ? "verified" : "unchecked") + (keepGoing ? ", keep going" : ""));
            const std::string folder = std::string(checked ? "v" : "u") + (keepGoing ? "on" : "stop");
            const std::vector<std::string> good = Sources(folder, 4);
            const std::string broken = scratch.File(folder + "/Broken.vsmp");
            WriteFileBytes(broken, {'n', 'o'});
            client = CTranscodeRecorder();
            report = CRecordingReport();
            const std::vector<std::string> inputs{good[0], good[1], broken, good[2], good[3]};
            EXPECT_EQ(Run(inputs, checked ? verify : nullptr, keepGoing), ITranscode::EResult::eDecodeError);
            ExpectNoPartFiles();
            std::vector<std::string> ends;
            for (const std::string& event : report.events) {
                if (event.rfind("end ", 0) == 0)
                    ends.push_back(event);
            }
            const std::string failed = "end 2 Broken.vsmp failed: Decode error: Unable to open input file";
            if (!keepGoing) {
                EXPECT_EQ(ends, (std::vector<std::string>{"end 0 A.vsmp ok", "end 1 B.vsmp ok", failed}));
                EXPECT_FALSE(PathExists(Result(good[2])));
                EXPECT_FALSE(PathExists(Result(good[3])));
                continue;
            }
            EXPECT_EQ(ends,
                      (std::vector<std::string>{"end 0 A.vsmp ok", "end 1 B.vsmp ok", failed, "end 3 C.vsmp ok",
                                                "end 4 D.vsmp ok"}));
            for (const std::string& source : good)
                EXPECT_TRUE(PathExists(Result(source))) << source;
        }
    }
}

TEST_F(TranscodeFileByFileTest, NamesTheFolderThatCannotBeMade)
{
    const std::string blocked = Sources("blocked", 1)[0];
    const std::string good = Sources("good", 1)[0];
    WriteFileBytes(scratch.File("blocked/vsmp3"), {1}); // a file where the folder would go
    EXPECT_EQ(Run({blocked, good}, nullptr, true), ITranscode::EResult::eFileError);
    ASSERT_EQ(report.events.size(), 4u);
    EXPECT_EQ(report.events[1],
              "end 0 A.vsmp failed: File error (Unable to create folder '" + scratch.File("blocked/vsmp3") + "')");
    EXPECT_TRUE(PathExists(Result(good)));
    EXPECT_EQ(run->GetErrorText(ITranscode::EResult::eFileError), "File error");
}

// The verifier as the run's check: a good result passes; a result whose
// decoded samples are changed by one step fails with the place of the
// difference and never replaces the earlier result.
TEST_F(TranscodeFileByFileTest, TheVerifierCatchesACorruptedResultBeforeItReplacesAnything)
{
    const std::vector<std::string> sources = Sources("in", 2);
    const CResultCheck verify = [](const SWrittenResult& r) { return VerifyResult(r); };
    EXPECT_EQ(Run(sources, verify, false), ITranscode::EResult::eSuccess);
    EXPECT_EQ(report.events.back(), "end 1 B.vsmp ok");

    const std::vector<uint8_t> earlier = ReadFileBytes(Result(sources[1]));
    client = CTranscodeRecorder();
    report = CRecordingReport();
    // One sample in the middle of B's first stroke, as decoded from the result.
    // The hook runs on several workers at once: the name is read before.
    const CResultCheck corrupted = [](const SWrittenResult& r) {
        const bool isB = Name(r.sourcePath) == "B.vsmp";
        return VerifyResult(r, [isB](size_t index, Brask::Codec::Util::SStroke& decoded) {
            if (!isB || index != 0)
                return;
            Brask::Codec::CSmpStream& s = *decoded.samples;
            const unsigned middle = static_cast<unsigned>(s.GetEnd() / 2);
            s[middle] = s[middle] + 1;
        });
    };
    EXPECT_EQ(Run(sources, corrupted, true), ITranscode::EResult::eCheckFailed);
    ASSERT_EQ(report.events.size(), 4u);
    EXPECT_EQ(report.events[1], "end 0 A.vsmp ok");
    EXPECT_EQ(report.events[3].rfind("end 1 B.vsmp failed: Verify error: stroke 1: frame ", 0), 0u) << report.events[3];
    EXPECT_EQ(ReadFileBytes(Result(sources[1])), earlier);
    ExpectNoPartFiles();
}

} // namespace

TEST_F(TranscodeFileByFileTest, ASourceWhoseResultIsAnEarlierOnesFailsAndLeavesThatResult)
{
    // A.vsmp and A.VSMP in one folder, and a third source reached through a
    // link to that folder: all three have the result vsmp3/A.vsmp3.
    const std::vector<std::string> sources = Sources("Kit", 2);
    const std::string upper = scratch.File("Kit/A.VSMP");
    fs::copy_file(sources[1], upper);
    fs::create_directories(scratch.File("Other"));
    fs::create_directory_symlink(scratch.File("Kit"), scratch.File("Other/Link"));
    fs::copy_file(sources[1], scratch.File("Kit/a2.tmp"));
    const std::string linked = scratch.File("Other/Link/A.Vsmp");
    fs::rename(scratch.File("Kit/a2.tmp"), linked);

    EXPECT_EQ(Run({sources[0], upper, sources[1], linked}, nullptr, true), ITranscode::EResult::eFileError);
    const std::string same = "failed: File error: Same result as '" + sources[0] + "'";
    EXPECT_EQ(report.events[3], "end 1 A.VSMP " + same);
    EXPECT_EQ(report.events[5], "end 2 B.vsmp ok");
    EXPECT_EQ(report.events[7], "end 3 A.Vsmp " + same);
    EXPECT_EQ(S(run->GetErrorText(ITranscode::EResult::eFileError)), "File error: Same result as '" + sources[0] + "'");

    // The result is the first source's.
    VektoraTest::SInstrumentData first;
    VektoraTest::SInstrumentData written;
    ASSERT_TRUE(VektoraTest::DecodeInstrumentFile(sources[0], first));
    ASSERT_TRUE(VektoraTest::DecodeInstrumentFile(Result(sources[0]), written));
    ASSERT_EQ(written.strokes.size(), first.strokes.size());
    std::string difference;
    EXPECT_TRUE(VektoraTest::SamePlayback(*first.strokes[0].samples, *written.strokes[0].samples, 0, &difference))
        << difference;
    ExpectNoPartFiles();
}
