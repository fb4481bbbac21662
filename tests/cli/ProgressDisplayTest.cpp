// What convert shows: the bar line on a terminal, one line per file elsewhere,
// and failures always on the error stream.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/ProgressDisplay.h"

namespace {

using VektoraCli::CProgressDisplay;
using Clock = std::chrono::steady_clock;

// Reads back everything written to a temporary stream. Flushing first pushes out buffered output,
// and rewinding makes each call return the whole stream from its start.
std::string Contents(FILE* f)
{
    std::fflush(f);
    std::rewind(f);
    std::string s;
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    return s;
}

// Two temporary files receive the display's output and error streams and are closed along with
// this struct.
struct SStreams {
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    ~SStreams()
    {
        std::fclose(out);
        std::fclose(err);
    }
};

TEST(ProgressDisplay, BarShowsGaugeCountsElapsedAndCurrentFile)
{
    SStreams s;
    // The display reads time through the given function, so advancing now advances its elapsed
    // time; 75 seconds later it shows 01:15.
    Clock::time_point now = Clock::time_point() + std::chrono::hours(1);
    CProgressDisplay d(s.out, s.err, CProgressDisplay::kBar, 80, [&] { return now; });
    d.SetGivenPaths({"/music"});
    d.Begin(3);
    d.FileBegin(0, "/music/Pianos/Grand.vsmp");
    now += std::chrono::seconds(75);
    // Before FileEnd the count is 0/3, and the file is shown relative to the given /music.
    EXPECT_EQ(d.RenderBar(), "[..............................] 0/3  01:15  Pianos/Grand.vsmp");
    d.FileEnd(0, "/music/Pianos/Grand.vsmp", "/music/Pianos/vsmp3/Grand.vsmp3", true, "");
    // 33% of the 30-cell gauge is 9.9 cells, drawn as 9.
    d.SetPercent(33);
    d.FileBegin(1, "/music/Pianos/Upright.vsmp");
    EXPECT_EQ(d.RenderBar(), "[#########.....................] 1/3  01:15  Pianos/Upright.vsmp");
    d.End();
    const std::string out = Contents(s.out);
    // Each redraw starts with a carriage return so the bar overwrites itself in place.
    EXPECT_NE(out.find("\r[#########"), std::string::npos);
    // End finishes with a carriage return and the erase-to-end-of-line sequence.
    EXPECT_EQ(out.substr(out.size() - 4), "\r\033[K") << "the bar is cleared at the end";
    EXPECT_EQ(Contents(s.err), "");
}

// Files of one name in different folders tell apart: each is shown by its
// path inside the folder it was found in, a file given itself as it is.
TEST(ProgressDisplay, BarShowsTheFileByItsPathInsideTheFolderGiven)
{
    struct SCase {
        std::vector<wxString> given;
        const char* source;
        const char* shown;
    };
    const SCase cases[] = {
        {{"/music"}, "/music/Kits/A/Demo_Kit_Small.vsmp", "Kits/A/Demo_Kit_Small.vsmp"},
        {{"/music"}, "/music/Kits/B/Demo_Kit_Small.vsmp", "Kits/B/Demo_Kit_Small.vsmp"},
        {{"lib/"}, "lib/Kits/Demo.vsmp", "Kits/Demo.vsmp"},
        {{"lib//Kits"}, "lib/Kits/Demo.vsmp", "Demo.vsmp"},
        {{"./lib"}, "./lib/Demo.vsmp", "Demo.vsmp"},
        // The innermost of the folders given that hold the file.
        {{"/music", "/music/Pianos"}, "/music/Pianos/Grand.vsmp", "Grand.vsmp"},
        // Files given themselves, and files outside every folder given.
        {{"Grand.vsmp"}, "Grand.vsmp", "Grand.vsmp"},
        {{"/music", "/x/Grand.vsmp"}, "/x/Grand.vsmp", "/x/Grand.vsmp"},
        {{"lib"}, "library/Demo.vsmp", "library/Demo.vsmp"},
        {{"/music"}, "music/Demo.vsmp", "music/Demo.vsmp"},
        {{}, "/music/Pianos/Grand.vsmp", "/music/Pianos/Grand.vsmp"},
    };
    for (const SCase& c : cases) {
        SStreams s;
        // A default time point serves as both start and now, so the elapsed time shows 00:00.
        const Clock::time_point start;
        // A width of 200 keeps every shown name whole.
        CProgressDisplay d(s.out, s.err, CProgressDisplay::kBar, 200, [&] { return start; });
        d.SetGivenPaths(c.given);
        d.Begin(2);
        d.FileBegin(0, c.source);
        EXPECT_EQ(d.RenderBar(), std::string("[..............................] 0/2  00:00  ") + c.shown) << c.source;
    }
}

// At width 60 the line is 59 characters long; a long name is cut with "..." and keeps its end.
TEST(ProgressDisplay, BarKeepsLongNamesInsideTheTerminalWidth)
{
    SStreams s;
    CProgressDisplay d(s.out, s.err, CProgressDisplay::kBar, 60);
    d.Begin(10);
    d.FileBegin(0, "/x/A_Very_Long_Instrument_Name_That_Goes_On_And_On_Final.vsmp");
    const std::string bar = d.RenderBar();
    EXPECT_EQ(bar.size(), 59u);
    EXPECT_NE(bar.find("..."), std::string::npos);
    EXPECT_EQ(bar.substr(bar.size() - 10), "Final.vsmp");
}

TEST(ProgressDisplay, FailuresGoToTheErrorStreamWithTheirFile)
{
    SStreams s;
    CProgressDisplay d(s.out, s.err, CProgressDisplay::kBar, 80);
    d.Begin(2);
    d.FileBegin(0, "/a/Broken.vsmp");
    // A failed FileEnd prints the program name, the file and its message on the error stream.
    d.FileEnd(0, "/a/Broken.vsmp", "/a/vsmp3/Broken.vsmp3", false, "Decode error: Decode failed");
    d.End();
    EXPECT_EQ(Contents(s.err), "vektora-cli: /a/Broken.vsmp: Decode error: Decode failed\n");
    // The bar was cleared before the failure was printed.
    const std::string out = Contents(s.out);
    EXPECT_NE(out.find("\r\033[K"), std::string::npos);
}

// In lines mode only a converted file prints, numbered [done/total] with its source and result.
// SetPercent, Tick and the failed file add nothing to the output stream.
TEST(ProgressDisplay, LinesModePrintsOneLinePerConvertedFile)
{
    SStreams s;
    CProgressDisplay d(s.out, s.err, CProgressDisplay::kLines);
    d.Begin(2);
    d.FileBegin(0, "/a/One.vsmp");
    d.SetPercent(50);
    d.FileEnd(0, "/a/One.vsmp", "/a/vsmp3/One.vsmp3", true, "");
    d.FileBegin(1, "/a/Two.vsmp");
    d.FileEnd(1, "/a/Two.vsmp", "/a/vsmp3/Two.vsmp3", false, "File error");
    d.Tick();
    d.End();
    EXPECT_EQ(Contents(s.out), "[1/2] /a/One.vsmp -> /a/vsmp3/One.vsmp3\n");
    EXPECT_EQ(Contents(s.err), "vektora-cli: /a/Two.vsmp: File error\n");
}

// Silent mode writes nothing to the output stream, even for a converted file, but failures still
// reach the error stream.
TEST(ProgressDisplay, SilentModeShowsOnlyFailures)
{
    SStreams s;
    CProgressDisplay d(s.out, s.err, CProgressDisplay::kSilent);
    d.Begin(2);
    d.FileEnd(0, "/a/One.vsmp", "/a/vsmp3/One.vsmp3", true, "");
    d.FileEnd(1, "/a/Two.vsmp", "/a/vsmp3/Two.vsmp3", false, "Busy");
    d.End();
    EXPECT_EQ(Contents(s.out), "");
    EXPECT_EQ(Contents(s.err), "vektora-cli: /a/Two.vsmp: Busy\n");
}

TEST(ProgressDisplay, ElapsedTimeFormat)
{
    using std::chrono::milliseconds;
    // Seconds are truncated, not rounded: 59999 ms shows 00:59. An hours field appears only from
    // 3600 s up, so 3662 s shows 1:01:02.
    EXPECT_EQ(CProgressDisplay::FormatElapsed(milliseconds(0)), "00:00");
    EXPECT_EQ(CProgressDisplay::FormatElapsed(milliseconds(59999)), "00:59");
    EXPECT_EQ(CProgressDisplay::FormatElapsed(milliseconds(61000)), "01:01");
    EXPECT_EQ(CProgressDisplay::FormatElapsed(milliseconds(3600000 + 62000)), "1:01:02");
}

} // namespace
