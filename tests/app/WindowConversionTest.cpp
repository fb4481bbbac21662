// The window's side of the conversion controller: what a drop shows in the
// status line and the gauge, with each result verified (the batch's
// default), against the reference fixtures.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Brask/Thread/EventLoop.h"
#include "Brask/Transcode/Verifier.h"
#include "TranscodeController.h"
#include "common/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using VektoraTest::CScratchDir;
using VektoraTest::FixturesDir;
using VektoraTest::PathExists;
using VektoraTest::ReadFileBytes;

class CRecordingView : public IView {
public:
    void SetText(const wxString& text) override { texts.push_back(text.utf8_string()); }
    void SetProgress(unsigned percent) override { progress.push_back(percent); }
    void EnableCancel(bool enable) override { cancel.push_back(enable); }
    void ShowDialog(const wxString& title, const wxString& message) override
    {
        dialogs.push_back(title.utf8_string() + "|" + message.utf8_string());
    }

    void SetFileText(const wxString& text) override { fileTexts.push_back(text.utf8_string()); }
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

// The window's controller, as the window program sets it up.
struct SWindow {
    SWindow() : controller(view) {}

    // Drops the paths and runs the event loop until the controller is idle.
    void Drop(const std::vector<std::string>& paths)
    {
        wxArrayString dropped;
        for (const std::string& p : paths)
            dropped.Add(wxString::FromUTF8(p));
        controller.OnDropFiles(dropped);
        ASSERT_TRUE(Brask::Thread::RunEventLoopUntil([&] { return !controller.IsBusy(); }, std::chrono::seconds(120)));
        Brask::Thread::RunEventLoopFor(std::chrono::milliseconds(20));
    }

    CRecordingView view;
    CTranscode controller;
};

// A fixture source copied into a folder; returns the copy's path.
std::string CopySource(const std::string& group, const std::string& name, const std::string& folder)
{
    fs::create_directories(fs::u8path(folder));
    const std::string target = folder + "/" + name;
    fs::copy_file(fs::u8path(FixturesDir() + "/sources/" + group + "/" + name), fs::u8path(target),
                  fs::copy_options::overwrite_existing);
    return target;
}

std::string ResultOf(const std::string& source)
{
    const fs::path path = fs::u8path(source);
    return (path.parent_path() / "vsmp3" / path.stem()).u8string() + ".vsmp3";
}

std::vector<uint8_t> Expected(const std::string& group, const std::string& source)
{
    return ReadFileBytes(FixturesDir() + "/expected/" + group + "/vsmp3/" + fs::path(source).stem().string() +
                         ".vsmp3");
}

#define VEKTORA_NEED_FIXTURES()                                                                                        \
    if (FixturesDir().empty())                                                                                         \
    GTEST_SKIP() << "no reference fixtures"

TEST(FixtureWindowConversion, VerifiedResultsAreTheFixturesAndTheGaugeStartsEachDropAt0)
{
    VEKTORA_NEED_FIXTURES();
    CScratchDir dir;
    const std::string one = CopySource("format2", "Bass_v7.vsmp", dir.File("one"));
    // A folder whose source files have their extension in capitals.
    const std::string upper = CopySource("format1-map9", "Upper_Case_Ext 2.0.VSMP", dir.File("two"));
    const std::string grand = CopySource("format1-map9", "Grand_v2.vsmp", dir.File("two"));

    SWindow window;
    window.Drop({one});
    EXPECT_EQ(window.view.texts,
              (std::vector<std::string>{"", "Converting...", "File successfully converted to .vsmp3!"}));
    EXPECT_EQ(window.view.progress, (std::vector<unsigned>{0, 0, 100}));
    EXPECT_EQ(ReadFileBytes(ResultOf(one)), Expected("format2", one));

    // A drop without sources and a new batch both set the gauge to 0.
    window.Drop({dir.File("one/vsmp3")});
    EXPECT_EQ(window.view.texts.back(), "Dropped file is already an vsmp3 file!");
    window.Drop({dir.File("two")});
    EXPECT_EQ(window.view.texts.back(), "2 files successfully converted to .vsmp3!");
    EXPECT_EQ(window.view.progress, (std::vector<unsigned>{0, 0, 100, 0, 0, 50, 100}));
    EXPECT_EQ(ReadFileBytes(ResultOf(upper)), Expected("format1-map9", upper));
    EXPECT_EQ(ReadFileBytes(ResultOf(grand)), Expected("format1-map9", grand));
}

TEST(FixtureWindowConversion, AResultThatDoesNotPlayItsSourceIsNeverReportedAsConverted)
{
    VEKTORA_NEED_FIXTURES();
    CScratchDir dir;
    const std::string source = CopySource("format2", "Bass_v7.vsmp", dir.File("in"));
    const std::string later = CopySource("edge", "Edge_All_Silent.vsmp", dir.File("in"));
    SWindow window;
    window.Drop({source});
    const std::vector<uint8_t> earlier = ReadFileBytes(ResultOf(source));

    // One sample in the middle of each result's first stroke, as decoded again.
    window.controller.SetResultCheck([](const Brask::Transcode::SWrittenResult& r) {
        return Brask::Transcode::VerifyResult(r, [](size_t index, Brask::Codec::Util::SStroke& decoded) {
            if (index != 0)
                return;
            Brask::Codec::CSmpStream& s = *decoded.samples;
            const unsigned middle = static_cast<unsigned>(s.GetEnd() / 2);
            s[middle] = s[middle] + 1;
        });
    });
    window.Drop({source, later});
    EXPECT_EQ(window.view.texts.back().rfind("Verify error: ", 0), 0u) << window.view.texts.back();
    EXPECT_EQ(ReadFileBytes(ResultOf(source)), earlier) << "the earlier result stays as it was";
    EXPECT_FALSE(PathExists(ResultOf(later))) << "the batch stops at the failure";
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::u8path(dir.File("in/vsmp3"))))
        EXPECT_EQ(entry.path().filename(), "Bass_v7.vsmp3") << "no temporary file stays";
}

TEST(FixtureWindowConversion, FailuresAndDropsWithoutSourcesAreAnsweredInTheStatusLine)
{
    VEKTORA_NEED_FIXTURES();
    CScratchDir dir;
    const std::string good = CopySource("format2", "Bass_v7.vsmp", dir.File("good"));
    fs::create_directories(dir.File("bad"));
    VektoraTest::WriteFileBytes(dir.File("bad/Broken.vsmp"), {'Q', 'B', 'I', 'N', 0, 0});
    const std::string blocked = CopySource("format2", "Bass_v7.vsmp", dir.File("blocked"));
    VektoraTest::WriteFileBytes(dir.File("blocked/vsmp3"), {1}); // a file where the result folder would go
    fs::create_directories(dir.File("empty"));

    struct SCase {
        std::vector<std::string> paths;
        // The texts the drop adds, but "Converting...": whether it shows before
        // a failure depends on whether the failure comes before the first
        // file starts or after.
        std::vector<std::string> texts;
    };
    const SCase cases[] = {
        {{dir.File("bad/Broken.vsmp")}, {"Decode error: Unable to open input file"}},
        {{blocked}, {"An error occured: Unable to create folder '" + dir.File("blocked/vsmp3") + "'", "File error"}},
        {{good}, {"File successfully converted to .vsmp3!"}},
        // No file at all after a drop that ended on a source file.
        {{dir.File("empty")}, {"Nothing to do!"}},
        {{dir.File("missing"), dir.File("empty")}, {"Nothing to do!"}},
    };
    SWindow window;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.paths.front());
        const size_t before = window.view.texts.size();
        window.Drop(c.paths);
        std::vector<std::string> added;
        for (size_t i = before; i < window.view.texts.size(); ++i) {
            if (window.view.texts[i] != "Converting...")
                added.push_back(window.view.texts[i]);
        }
        EXPECT_EQ(added, c.texts);
        EXPECT_FALSE(window.controller.IsBusy());
    }
    EXPECT_FALSE(PathExists(dir.File("bad/vsmp3/Broken.vsmp3")));
}

} // namespace
