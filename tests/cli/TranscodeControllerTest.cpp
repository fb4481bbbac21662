// The application's conversion controller, in process: drops become batches
// with the window's texts and gauge; the file-by-file run of the command line
// reports each file, lets its result be checked, and goes on after failures
// when asked to.
#include <sys/utsname.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CliTestSupport.h"
#include "TranscodeController.h"
#include "Brask/Thread/EventLoop.h"
#include "cli/CliCommon.h"
#include "common/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace VektoraCliTest;
using VektoraTest::CScratchDir;
using VektoraTest::PathExists;

// Records every call the controller makes on the view, in order, so a test can compare the whole
// sequence of texts, gauge values and cancel states.
class CRecordingView : public IView {
public:
    void SetText(const wxString& text) override { texts.push_back(text.ToStdString()); }
    void SetProgress(unsigned percent) override { progress.push_back(percent); }
    void EnableCancel(bool enable) override { cancel.push_back(enable); }
    void ShowDialog(const wxString& title, const wxString& message) override
    {
        dialogs.push_back(title.ToStdString() + "|" + message.ToStdString());
    }

    std::vector<std::string> texts;
    std::vector<unsigned> progress;
    std::vector<bool> cancel;
    std::vector<std::string> dialogs;
};

class CRecordingReport : public IFileReport {
public:
    void OnFileBegin(unsigned index, unsigned count, const wxString& source, const wxString& target) override
    {
        events.push_back("begin " + std::to_string(index) + "/" + std::to_string(count) + " " +
                         fs::path(source.ToStdString()).filename().string() + " -> " + target.ToStdString());
    }
    // Runs on the freshly written result before it replaces the target: the written path must
    // exist, lie in the target's folder and differ from the target. An empty return accepts the
    // result; a non-empty one fails the file with that text.
    wxString OnFileWritten(const wxString& source, const wxString& target, const wxString& written) override
    {
        EXPECT_TRUE(PathExists(written.ToStdString())) << "the result is there when it is checked";
        EXPECT_EQ(fs::path(written.ToStdString()).parent_path(), fs::path(target.ToStdString()).parent_path());
        EXPECT_NE(written, target) << "checked before it replaces the target";
        events.push_back("written " + fs::path(source.ToStdString()).filename().string());
        // Only the file whose name equals reject is refused; while reject is empty, no file is.
        return fs::path(source.ToStdString()).filename().string() == reject ? wxString("Verify error: rejected")
                                                                            : wxString();
    }
    // The count and target are not recorded. A detail, when one is given, follows the failure text
    // in parentheses, as in "failed: File error (Unable to create folder ...)".
    void OnFileEnd(unsigned index, unsigned, const wxString& source, const wxString&, bool ok, const wxString& text,
                   const wxString& detail) override
    {
        events.push_back("end " + std::to_string(index) + " " + fs::path(source.ToStdString()).filename().string() +
                         (ok ? " ok" : " failed: " + text.ToStdString()) +
                         (detail.empty() ? "" : " (" + detail.ToStdString() + ")"));
    }

    std::string reject;
    std::vector<std::string> events;
};

// Drops the paths as the window would, then runs the event loop for up to 60 seconds until the
// batch finishes. A timeout fails the assertion, which returns from this helper only, not from the
// test.
void Drop(CTranscode& controller, const std::vector<std::string>& paths)
{
    wxArrayString dropped;
    for (const std::string& p : paths)
        dropped.Add(p);
    controller.OnDropFiles(dropped);
    ASSERT_TRUE(Brask::Thread::RunEventLoopUntil([&] { return !controller.IsBusy(); }, std::chrono::seconds(60)));
    // Runs the loop 20 ms longer so that events still queued when the controller stops being busy
    // reach the view before the test reads it.
    Brask::Thread::RunEventLoopFor(std::chrono::milliseconds(20));
}

std::string Result(const CScratchDir& dir, const std::string& source)
{
    // Gives the result path for a source placed directly in dir: "Kit.vsmp" becomes
    // dir/vsmp3/Kit.vsmp3. Sources in subfolders get their own vsmp3 folder, so those tests build
    // the path themselves.
    return dir.File("vsmp3/" + fs::path(source).stem().string() + ".vsmp3");
}

TEST(TranscodeController, StartsWithAnEmptyViewAndShowsTheAboutBox)
{
    CRecordingView view;
    CTranscode controller(view);
    // Construction alone sets the view once: an empty text, gauge 0 and cancel off.
    EXPECT_EQ(view.texts, std::vector<std::string>{""});
    EXPECT_EQ(view.progress, std::vector<unsigned>{0});
    EXPECT_EQ(view.cancel, std::vector<bool>{false});
    controller.OnAbout();
    ASSERT_EQ(view.dialogs.size(), 1u);
    // The platform the program runs on, as the system names it.
    utsname system{};
    ASSERT_EQ(uname(&system), 0);
    // uname gives the kernel name and the machine, for example "Linux x86_64", which the about
    // text shows in brackets after the version.
    const std::string platform = std::string(system.sysname) + " " + system.machine;
    EXPECT_EQ(view.dialogs[0].rfind("About Vektora|Vektora v1.12 build 58 [" + platform + "].\n", 0), 0u)
        << view.dialogs[0];
    EXPECT_NE(view.dialogs[0].find("\n\n\n\nProducts that support Version 1 and 2 (.vsmp):\n"), std::string::npos);
    EXPECT_NE(view.dialogs[0].find("\n\nProducts that support Version 3 (.vsmp3):\n"), std::string::npos);
    EXPECT_NE(view.dialogs[0].back(), '\n');
}

TEST(TranscodeController, ADropConvertsAsOneBatchWithTheWindowsTexts)
{
    CScratchDir dir;
    const std::vector<std::string> demo = DemoFiles();
    CopyFiles(DemoDir(), dir.Path(), {demo[0], demo[1], demo[2]});
    CRecordingView view;
    CTranscode controller(view);
    Drop(controller, {dir.Path()});
    // With three files the gauge moves after each one by the whole percentage done: 100/3 gives
    // 33, 200/3 gives 66, and the last file gives 100.
    EXPECT_EQ(view.texts, (std::vector<std::string>{"", "Converting...", "3 files successfully converted to .vsmp3!"}));
    EXPECT_EQ(view.progress, (std::vector<unsigned>{0, 33, 66, 100}));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(PathExists(Result(dir, demo[static_cast<size_t>(i)])));
    // The result paths the command line plans are the batch's.
    for (const wxString& source : controller.GetInputList())
        EXPECT_TRUE(PathExists(CTranscode::S_GetResultPath(source).ToStdString()));
}

TEST(TranscodeController, ADropDuringABatchOnlyChangesTheText)
{
    CScratchDir dir;
    const std::string name = DemoFiles()[0];
    CopyFiles(DemoDir(), dir.Path(), {name});
    CRecordingView view;
    CTranscode controller(view);
    wxArrayString dropped;
    dropped.Add(dir.File(name));
    controller.OnDropFiles(dropped);
    // OnDropFiles returns while the batch still runs, so the second drop arrives during it.
    ASSERT_TRUE(controller.IsBusy());
    controller.OnDropFiles(dropped);
    // The second drop only sets the busy text; once the batch finishes, the text reports the
    // single file in the singular.
    EXPECT_EQ(view.texts.back(), "Busy converting! Try again in a while...");
    ASSERT_TRUE(Brask::Thread::RunEventLoopUntil([&] { return !controller.IsBusy(); }, std::chrono::seconds(60)));
    Brask::Thread::RunEventLoopFor(std::chrono::milliseconds(20));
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
    // The text follows the last dropped path: a.txt then b.vsmp3 reads as already vsmp3, and the
    // reverse order reads as not vsmp. An empty folder or a missing path gives the plural "not
    // vsmp files" even when it is the only path.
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
    // None of these drops starts a batch.
    EXPECT_FALSE(controller.IsBusy());
}

TEST(TranscodeController, AFolderThatCannotBeMadeStopsTheBatchBeforeItsFirstFile)
{
    CScratchDir dir;
    const std::vector<std::string> demo = DemoFiles();
    CopyFiles(DemoDir(), dir.File("good"), {demo[0]});
    CopyFiles(DemoDir(), dir.File("blocked"), {demo[1]});
    VektoraTest::WriteFileBytes(dir.File("blocked/vsmp3"), {1}); // a file where the folder would go
    CRecordingView view;
    CTranscode controller(view);
    Drop(controller, {dir.File("good/" + demo[0]), dir.File("blocked/" + demo[1])});
    ASSERT_GE(view.texts.size(), 2u);
    EXPECT_EQ(view.texts.back(), "File error");
    // The good file, dropped first, is not converted either, because the batch fails on the folder
    // before converting anything. The window shows only "File error", without the folder's name.
    EXPECT_FALSE(PathExists(dir.File("good/vsmp3/" + fs::path(demo[0]).stem().string() + ".vsmp3")));
}

TEST(TranscodeController, FileByFileReportsEachFileAndChecksEachResult)
{
    CScratchDir dir;
    const std::vector<std::string> demo = DemoFiles();
    CopyFiles(DemoDir(), dir.Path(), {demo[0], demo[1]});
    CRecordingView view;
    CRecordingReport report;
    CTranscode controller(view);
    controller.SetFileByFile(&report, false);
    Drop(controller, {dir.File(demo[0]), dir.File(demo[1])});
    // Indices start at 0, each begin carries the count and the result path, and each written event
    // comes between its file's begin and end.
    EXPECT_EQ(
        report.events,
        (std::vector<std::string>{"begin 0/2 " + demo[0] + " -> " + Result(dir, demo[0]), "written " + demo[0],
                                  "end 0 " + demo[0] + " ok", "begin 1/2 " + demo[1] + " -> " + Result(dir, demo[1]),
                                  "written " + demo[1], "end 1 " + demo[1] + " ok"}));
    EXPECT_EQ(view.texts.back(), "2 files successfully converted to .vsmp3!");
    EXPECT_EQ(view.progress, (std::vector<unsigned>{0, 50, 100}));
}

TEST(TranscodeController, FileByFileStopsAtARejectedResultOrGoesOnWhenAsked)
{
    const std::vector<std::string> demo = DemoFiles();
    for (const bool keepGoing : {false, true}) {
        SCOPED_TRACE(keepGoing);
        CScratchDir dir;
        CopyFiles(DemoDir(), dir.Path(), {demo[0], demo[1], demo[2]});
        VektoraTest::WriteFileBytes(dir.File("Broken.vsmp"), {'n', 'o'});
        CRecordingView view;
        CRecordingReport report;
        report.reject = demo[0];
        CTranscode controller(view);
        controller.SetFileByFile(&report, keepGoing);
        Drop(controller, {dir.File(demo[0]), dir.File("Broken.vsmp"), dir.File(demo[1]), dir.File(demo[2])});
        // The rejected result is removed, so its target is never made. No dot-named temporary file
        // is left in vsmp3 either.
        EXPECT_FALSE(PathExists(Result(dir, demo[0]))) << "a rejected result is removed";
        for (const std::string& name : ListFiles(dir.File("vsmp3")))
            EXPECT_NE(name[0], '.') << "no temporary file stays: " << name;
        ASSERT_GE(report.events.size(), 3u);
        EXPECT_EQ(report.events[2], "end 0 " + demo[0] + " failed: Verify error: rejected");
        // The window's text for the first failure.
        EXPECT_EQ(view.texts.back(), "Verify error: rejected");
        if (!keepGoing) {
            // Without keep-going, the batch ends after the first file, so later sources get no
            // result.
            EXPECT_EQ(report.events.size(), 3u);
            EXPECT_FALSE(PathExists(Result(dir, demo[1])));
            continue;
        }
        // Broken.vsmp gets no written event: its begin is events[3] and its end is events[4],
        // because decoding fails before anything is written.
        EXPECT_EQ(report.events[4], "end 1 Broken.vsmp failed: Decode error: Unable to open input file");
        EXPECT_TRUE(PathExists(Result(dir, demo[1])));
        EXPECT_TRUE(PathExists(Result(dir, demo[2])));
        // Failed files move the gauge too: four files give 25, 50, 75 and 100.
        EXPECT_EQ(view.progress, (std::vector<unsigned>{0, 25, 50, 75, 100}));
    }
}

TEST(TranscodeController, FileByFileNamesTheFolderThatCannotBeMade)
{
    CScratchDir dir;
    const std::vector<std::string> demo = DemoFiles();
    CopyFiles(DemoDir(), dir.File("good"), {demo[0]});
    CopyFiles(DemoDir(), dir.File("blocked"), {demo[1]});
    VektoraTest::WriteFileBytes(dir.File("blocked/vsmp3"), {1});
    CRecordingView view;
    CRecordingReport report;
    CTranscode controller(view);
    controller.SetFileByFile(&report, true);
    // The blocked file comes first, and with keep-going the run goes on to the good one instead of
    // stopping before any file as the plain batch does.
    Drop(controller, {dir.File("blocked/" + demo[1]), dir.File("good/" + demo[0])});
    // The folder failure ends the file right after its begin, with no written event, and the
    // detail names the folder that could not be made.
    EXPECT_EQ(report.events[1],
              "end 0 " + demo[1] + " failed: File error (Unable to create folder '" + dir.File("blocked/vsmp3") + "')");
    EXPECT_TRUE(PathExists(dir.File("good/vsmp3/" + fs::path(demo[0]).stem().string() + ".vsmp3")));
    EXPECT_EQ(view.texts.back(), "File error");
}

} // namespace
