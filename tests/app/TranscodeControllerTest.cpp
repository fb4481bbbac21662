// The application's conversion controller, in process: drops become batches
// with the window's texts and gauge, and the About box.
#include <sys/utsname.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Brask/Thread/EventLoop.h"
#include "TranscodeController.h"
#include "common/InstrumentFactory.h"
#include "common/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using VektoraTest::CScratchDir;
using VektoraTest::PathExists;

// Records every call from the controller in order, one vector per view method, so a test can
// compare whole sequences of texts, gauge values and button states; a new controller already adds
// one entry each to texts, progress and cancel.
class CRecordingView : public IView {
public:
    void SetText(const wxString& text) override { texts.push_back(text.ToStdString()); }
    void SetProgress(unsigned percent) override { progress.push_back(percent); }
    void EnableCancel(bool enable) override { cancel.push_back(enable); }
    void ShowDialog(const wxString& title, const wxString& message) override
    {
        dialogs.push_back(title.ToStdString() + "|" + message.ToStdString());
    }

    void SetFileText(const wxString& text) override { fileTexts.push_back(text.ToStdString()); }
    void EnableReport(bool enable) override { report.push_back(enable); }
    void ShowReport(const SBatchReport& shown) override { reports.push_back(shown); }

    std::vector<std::string> texts;
    std::vector<std::string> fileTexts;
    std::vector<bool> report;
    std::vector<SBatchReport> reports;
    std::vector<unsigned> progress;
    std::vector<bool> cancel;
    std::vector<std::string> dialogs;
};

// Small format 2 sources, named A.vsmp, B.vsmp, ..., written into a folder
// (made when missing); returns their names.
std::vector<std::string> WriteSources(const std::string& dir, int count)
{
    fs::create_directories(dir);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        VektoraTest::SInstrumentData instrument;
        VektoraTest::SynthesizeInstrument({{600 + 100 * i, 1}, {500, 2, 0, 200}}, instrument,
                                          static_cast<unsigned>(i + 1));
        // Names run from the letter A upward by index, so i = 2 gives "C.vsmp".
        const std::string name = std::string(1, static_cast<char>('A' + i)) + ".vsmp";
        VektoraTest::WriteInstrumentFile(dir + "/" + name, instrument, Brask::Codec::SCodec(2, 1));
        names.push_back(name);
    }
    return names;
}

// Hands the paths to the controller as one drop, waits in the event loop until the batch is idle
// (at most a minute), then pumps 20 ms more so events still queued at that moment reach the view
// before the test checks it; the ASSERT only leaves this helper, and the calling test goes on.
void Drop(CTranscode& controller, const std::vector<std::string>& paths)
{
    wxArrayString dropped;
    for (const std::string& p : paths)
        dropped.Add(p);
    controller.OnDropFiles(dropped);
    ASSERT_TRUE(Brask::Thread::RunEventLoopUntil([&] { return !controller.IsBusy(); }, std::chrono::seconds(60)));
    Brask::Thread::RunEventLoopFor(std::chrono::milliseconds(20));
}

// Where a converted source's result is expected: in a vsmp3 folder beside the source, with the
// source's stem and a .vsmp3 extension, so "A.vsmp" gives dir.File("vsmp3/A.vsmp3").
std::string Result(const CScratchDir& dir, const std::string& source)
{
    return dir.File("vsmp3/" + fs::path(source).stem().string() + ".vsmp3");
}

TEST(TranscodeController, StartsWithAnEmptyViewAndShowsTheAboutBox)
{
    CRecordingView view;
    CTranscode controller(view);
    // Construction alone puts an empty text, a gauge at 0 and a disabled cancel button into the
    // view, before any drop.
    EXPECT_EQ(view.texts, std::vector<std::string>{""});
    EXPECT_EQ(view.progress, std::vector<unsigned>{0});
    EXPECT_EQ(view.cancel, std::vector<bool>{false});
    controller.OnAbout();
    ASSERT_EQ(view.dialogs.size(), 1u);
    // The platform the program runs on, as the system names it.
    utsname system{};
    ASSERT_EQ(uname(&system), 0);
    const std::string platform = std::string(system.sysname) + " " + system.machine;
    // rfind with position 0 can only match at the start, so this checks the title and the first
    // line as a prefix, with the platform built from uname's sysname and machine.
    EXPECT_EQ(view.dialogs[0].rfind("About Vektora|Vektora v1.12 build 58 [" + platform + "].\n", 0), 0u)
        << view.dialogs[0];
    EXPECT_NE(view.dialogs[0].find("\n\n\n\nProducts that support Version 1 and 2 (.vsmp):\n"), std::string::npos);
    EXPECT_NE(view.dialogs[0].find("\n\nProducts that support Version 3 (.vsmp3):\n"), std::string::npos);
    // The message must not end with a newline, even though its sections are separated by blank
    // lines.
    EXPECT_NE(view.dialogs[0].back(), '\n');
}

TEST(TranscodeController, ADropConvertsAsOneBatchWithTheWindowsTexts)
{
    CScratchDir dir;
    const std::vector<std::string> demo = WriteSources(dir.Path(), 3);
    CRecordingView view;
    CTranscode controller(view);
    // Dropping the folder gathers all three sources into a single batch.
    Drop(controller, {dir.Path()});
    EXPECT_EQ(view.texts, (std::vector<std::string>{"", "Converting...", "3 files successfully converted to .vsmp3!"}));
    // One 0 from construction, one when the batch starts, then one value per finished file; the
    // values match 100·k/3 rounded down for k = 1, 2, 3, giving 33, 66 and 100.
    EXPECT_EQ(view.progress, (std::vector<unsigned>{0, 0, 33, 66, 100}));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(PathExists(Result(dir, demo[static_cast<size_t>(i)])));
    // The result paths the command line plans are the batch's.
    for (const wxString& source : controller.GetInputList())
        EXPECT_TRUE(PathExists(CTranscode::S_GetResultPath(source).ToStdString()));
}

TEST(TranscodeController, ADropDuringABatchOnlyChangesTheText)
{
    CScratchDir dir;
    const std::string name = WriteSources(dir.Path(), 1)[0];
    CRecordingView view;
    CTranscode controller(view);
    wxArrayString dropped;
    dropped.Add(dir.File(name));
    controller.OnDropFiles(dropped);
    // The first drop returns without waiting, so the batch is still running when the same file is
    // dropped again.
    ASSERT_TRUE(controller.IsBusy());
    controller.OnDropFiles(dropped);
    EXPECT_EQ(view.texts.back(), "Busy converting! Try again in a while...");
    ASSERT_TRUE(Brask::Thread::RunEventLoopUntil([&] { return !controller.IsBusy(); }, std::chrono::seconds(60)));
    Brask::Thread::RunEventLoopFor(std::chrono::milliseconds(20));
    // The final text is still the single-file message from the first batch.
    EXPECT_EQ(view.texts.back(), "File successfully converted to .vsmp3!");
}

TEST(TranscodeController, DropsWithoutSourcesAreAnsweredByTheirLastFile)
{
    CScratchDir dir;
    fs::create_directories(dir.File("empty"));
    VektoraTest::WriteFileBytes(dir.File("a.txt"), {1});
    VektoraTest::WriteFileBytes(dir.File("b.vsmp3"), {1});
    VektoraTest::WriteFileBytes(dir.File("c.vsmp3"), {1});
    struct SCase {
        std::vector<std::string> paths;
        std::string text;
    };
    CRecordingView view;
    CTranscode controller(view);
    // Each case is a separate drop, and the text follows the last dropped path: an empty folder or
    // a missing path gets the plural "not vsmp" text, a single file gets the singular one, and
    // with two paths the later one decides, so a.txt then b.vsmp3 says "already vsmp3" while the
    // reverse says "not vsmp".
    for (const SCase& c : {SCase{{dir.File("empty")}, "Dropped files are not vsmp files!"},
                           SCase{{dir.File("a.txt")}, "Dropped file is not an vsmp file!"},
                           SCase{{dir.File("b.vsmp3")}, "Dropped file is already an vsmp3 file!"},
                           SCase{{dir.File("b.vsmp3"), dir.File("c.vsmp3")}, "Dropped files are already vsmp3 files!"},
                           SCase{{dir.File("a.txt"), dir.File("b.vsmp3")}, "Dropped files are already vsmp3 files!"},
                           SCase{{dir.File("b.vsmp3"), dir.File("a.txt")}, "Dropped files are not vsmp files!"},
                           SCase{{dir.File("missing")}, "Dropped files are not vsmp files!"}}) {
        Drop(controller, c.paths);
        EXPECT_EQ(view.texts.back(), c.text);
    }
    EXPECT_FALSE(controller.IsBusy());
}

TEST(TranscodeController, AFolderThatCannotBeMadeStopsTheBatchBeforeItsFirstFile)
{
    CScratchDir dir;
    const std::string good = WriteSources(dir.File("good"), 1)[0];
    // Only the second source of the blocked folder, B.vsmp, is dropped.
    const std::string blocked = WriteSources(dir.File("blocked"), 2)[1];
    VektoraTest::WriteFileBytes(dir.File("blocked/vsmp3"), {1}); // a file where the folder would go
    CRecordingView view;
    CTranscode controller(view);
    // good comes first in the drop, yet its result must not exist, because the result folder that
    // cannot be made stops the batch before any file is converted.
    Drop(controller, {dir.File("good/" + good), dir.File("blocked/" + blocked)});
    ASSERT_GE(view.texts.size(), 2u);
    EXPECT_EQ(view.texts.back(), "File error");
    EXPECT_FALSE(PathExists(dir.File("good/vsmp3/" + fs::path(good).stem().string() + ".vsmp3")));
}

TEST(TranscodeController, TwoSourcesWithOneResultStopTheWindowsBatchAtTheSecond)
{
    CScratchDir dir;
    const std::vector<std::string> names = WriteSources(dir.Path(), 1);
    // The copy's stem is also "A", so both sources map to the same result, vsmp3/A.vsmp3.
    fs::copy_file(dir.File(names[0]), dir.File("A.VSMP"));
    CRecordingView view;
    CTranscode controller(view);
    Drop(controller, {dir.File(names[0]), dir.File("A.VSMP")});
    EXPECT_EQ(view.texts.back(), "File error: Same result as '" + dir.File(names[0]) + "'");
    // 0 from construction, 0 at the start and 50 after the first of two files; the clash stops the
    // batch before the second file adds a value, and the first result stays.
    EXPECT_EQ(view.progress, (std::vector<unsigned>{0, 0, 50}));
    EXPECT_TRUE(PathExists(Result(dir, names[0])));
    EXPECT_EQ(view.fileTexts.back(), "A.VSMP");
}

// The report lists every source with what became of it; the second status
// line names the file that failed. Off, the batch ends at the failure; on,
// it converts every file it can and counts.
TEST(TranscodeController, ReportRowsAndCountsWithAndWithoutKeepGoing)
{
    for (const bool keepGoing : {false, true}) {
        SCOPED_TRACE(keepGoing);
        CScratchDir dir;
        WriteSources(dir.Path(), 3);                                 // A, B, C
        // Overwriting B with two bytes makes it fail to decode, while A and C stay good.
        VektoraTest::WriteFileBytes(dir.File("B.vsmp"), {'n', 'o'}); // B is damaged
        CRecordingView view;
        CTranscode controller(view);
        controller.SetKeepGoing(keepGoing);
        Drop(controller, {dir.Path()});
        const std::string broken = "Decode error: Unable to open input file";
        EXPECT_EQ(view.texts.back(), keepGoing ? "2 of 3 files converted, 1 failed" : broken);
        EXPECT_EQ(view.fileTexts.back(), "B.vsmp");
        // The report button is switched off once and then on once, in both modes.
        EXPECT_EQ(view.report, (std::vector<bool>{false, true}));

        // The rows follow the collection (directory) order; without keep
        // going, the files after B are not reached.
        const SBatchReport& report = controller.GetReport();
        EXPECT_EQ(report.summary, view.texts.back());
        ASSERT_EQ(report.rows.size(), 3u);
        bool afterFailure = false;
        // The copied report text is the summary line followed by one line per row in report order,
        // each with a tab after its outcome word and ending in a newline.
        std::string copied = view.texts.back() + "\n";
        for (const SReportRow& row : report.rows) {
            const std::string name = fs::path(row.source.ToStdString()).filename().string();
            SCOPED_TRACE(name);
            // The outcome is chosen before afterFailure is updated, so B itself counts as failed;
            // rows after it count as not reached only with keep going off, so C is not reached in
            // the first pass and converted in the second.
            const SReportRow::EOutcome expected = name == "B.vsmp" ? SReportRow::eFailed
                : afterFailure && !keepGoing                       ? SReportRow::eNotReached
                                                                   : SReportRow::eConverted;
            afterFailure = afterFailure || name == "B.vsmp";
            EXPECT_EQ(row.outcome, expected);
            // Only converted rows carry a result path, and only failed rows carry a text.
            EXPECT_EQ(row.result, expected == SReportRow::eConverted ? Result(dir, name) : "");
            EXPECT_EQ(row.text, expected == SReportRow::eFailed ? broken : "");
            EXPECT_EQ(PathExists(Result(dir, name)), expected == SReportRow::eConverted);
            copied += expected == SReportRow::eConverted ? "converted\t" + dir.File(name) + " -> " + Result(dir, name)
                : expected == SReportRow::eFailed        ? "failed\t" + dir.File(name) + ": " + broken
                                                         : "not reached\t" + dir.File(name);
            copied += "\n";
        }
        EXPECT_EQ(CTranscode::S_GetReportText(report).ToStdString(), copied);
        // Showing the report hands the view one report with all three rows.
        controller.OnShowReport();
        ASSERT_EQ(view.reports.size(), 1u);
        EXPECT_EQ(view.reports[0].rows.size(), 3u);
    }
    // The arguments are converted, total and failed; the noun follows the total, so a total of 1
    // gives "file" and a total of 2 gives "files".
    EXPECT_EQ(CTranscode::S_GetKeepGoingText(0, 1, 1), "0 of 1 file converted, 1 failed");
    EXPECT_EQ(CTranscode::S_GetKeepGoingText(1, 2, 1), "1 of 2 files converted, 1 failed");
}

// A folder that cannot be made: off, nothing is converted and the batch's
// other new folders go again; on, the other files convert and the report
// names the folder.
TEST(TranscodeController, AFolderThatCannotBeMadeWithKeepGoing)
{
    CScratchDir dir;
    const std::string good = WriteSources(dir.File("good"), 1)[0];
    const std::string blocked = WriteSources(dir.File("blocked"), 1)[0];
    VektoraTest::WriteFileBytes(dir.File("blocked/vsmp3"), {1});
    CRecordingView view;
    CTranscode controller(view);
    controller.SetKeepGoing(true);
    // The blocked file comes first, so keep going has to carry the batch past a failure at its
    // very first file to convert the good one.
    Drop(controller, {dir.File("blocked/" + blocked), dir.File("good/" + good)});
    EXPECT_EQ(view.texts.back(), "1 of 2 files converted, 1 failed");
    const SBatchReport& report = controller.GetReport();
    ASSERT_EQ(report.rows.size(), 2u);
    EXPECT_EQ(report.rows[0].outcome, SReportRow::eFailed);
    // The failed row names the folder that could not be made, in parentheses after "File error".
    EXPECT_EQ(report.rows[0].text, "File error (Unable to create folder '" + dir.File("blocked/vsmp3") + "')");
    EXPECT_EQ(report.rows[1].outcome, SReportRow::eConverted);
}

// The batch's result folders that are empty at its end go again; a folder
// that was there before, or that holds anything, stays.
TEST(TranscodeController, EmptyResultFoldersTheBatchMadeAreRemoved)
{
    CScratchDir dir;
    const std::string bad1 = "one/Bad.vsmp";
    const std::string bad2 = "two/Bad.vsmp";
    const std::string bad3 = "three/Bad.vsmp";
    for (const std::string& bad : {bad1, bad2, bad3}) {
        // Each bad source sits alone in its own folder; "two" also gets an empty vsmp3 folder made
        // below, and "three" also gets a good source.
        fs::create_directories(fs::path(dir.File(bad)).parent_path());
        VektoraTest::WriteFileBytes(dir.File(bad), {'n', 'o'});
    }
    const std::string good = WriteSources(dir.File("three"), 1)[0];
    fs::create_directories(dir.File("two/vsmp3")); // there before, and empty
    CRecordingView view;
    CTranscode controller(view);
    controller.SetKeepGoing(true);
    Drop(controller, {dir.File(bad1), dir.File(bad2), dir.File(bad3), dir.File("three/" + good)});
    EXPECT_EQ(view.texts.back(), "1 of 4 files converted, 3 failed");
    // With several failures the file line lists their full paths joined by ", ", while a single
    // failure shows only the file name.
    EXPECT_EQ(view.fileTexts.back(), dir.File(bad1) + ", " + dir.File(bad2) + ", " + dir.File(bad3));
    EXPECT_FALSE(PathExists(dir.File("one/vsmp3"))) << "made by the batch, left empty";
    EXPECT_TRUE(PathExists(dir.File("two/vsmp3"))) << "there before";
    EXPECT_TRUE(PathExists(dir.File("three/vsmp3/A.vsmp3"))) << "holds a result";

    // A batch that fails at its first file leaves no folder either.
    controller.SetKeepGoing(false);
    // The same bad source again without keep going: its vsmp3 folder was removed above, and this
    // batch must not leave one behind either.
    Drop(controller, {dir.File(bad1)});
    EXPECT_EQ(view.texts.back(), "Decode error: Unable to open input file");
    EXPECT_EQ(view.fileTexts.back(), "Bad.vsmp");
    EXPECT_FALSE(PathExists(dir.File("one/vsmp3")));
}

// The gauge goes to 0 when a batch starts and when a drop leads to none.
TEST(TranscodeController, TheGaugeStartsAt0ForEachDrop)
{
    CScratchDir dir;
    WriteSources(dir.Path(), 1);
    VektoraTest::WriteFileBytes(dir.File("notes.txt"), {1});
    CRecordingView view;
    CTranscode controller(view);
    Drop(controller, {dir.File("A.vsmp")});
    Drop(controller, {dir.File("notes.txt")});
    EXPECT_EQ(view.texts.back(), "Dropped file is not an vsmp file!");
    // 0 from construction, 0 when the batch starts, 100 after its one file, and 0 again for the
    // drop that found no source.
    EXPECT_EQ(view.progress, (std::vector<unsigned>{0, 0, 100, 0}));
    // None of these steps writes a file name into the second status line.
    EXPECT_EQ(view.fileTexts, (std::vector<std::string>{"", "", ""}));
}

} // namespace
