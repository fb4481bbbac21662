// What `vektora-cli convert` shows while it works. On a terminal: one line
// redrawn in place with a bar (the window's gauge position), files done of
// the total, the elapsed time and the file being converted, by its path
// inside the folder it was found in (Kits/Grand.vsmp for a folder given as
// ~/Samples), so that files of one name in different folders tell apart;
// the path's end when the line has no room for all of it. Failures are
// printed above it. Elsewhere (a pipe, a log file): one plain
// line per finished file. Quiet: nothing but the failures.
//
// Failures always go to the error stream as "vektora-cli: FILE: REASON".
//
// Threads: the program's main thread only.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <wx/string.h>

namespace VektoraCli {

class CProgressDisplay {
public:
    enum EMode {
        kBar,    // a terminal: the line is redrawn in place
        kLines,  // not a terminal: one line per finished file
        kSilent, // --quiet: failures only
    };
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    CProgressDisplay(FILE* out, FILE* err, EMode mode, int width = 80, Clock clock = nullptr);

    // The paths the command was given: a file inside one of them (a folder)
    // is shown by its path below it, any other file by its path as it is.
    void SetGivenPaths(const std::vector<wxString>& paths);

    void Begin(unsigned total);
    // The window's gauge position, 0 to 100.
    void SetPercent(unsigned percent);
    void FileBegin(unsigned index, const wxString& source);
    // ok: the result was written (and verified); otherwise text says why not.
    void FileEnd(unsigned index, const wxString& source, const wxString& target, bool ok, const wxString& text);
    // Redraws the elapsed time; cheap to call often (draws at most 5 times a second).
    void Tick();
    // Removes the bar; later output starts on a clean line.
    void End();
    // A line on the given stream, the bar cleared before and redrawn after.
    void PrintLine(FILE* stream, const std::string& line);

    // The bar line as it is drawn now (no control characters), for tests.
    std::string RenderBar() const;
    static std::string FormatElapsed(std::chrono::milliseconds elapsed);

private:
    void Draw();
    void Clear();

    wxString ShownPath(const wxString& source) const;

    std::vector<wxString> m_given;
    FILE* m_out;
    FILE* m_err;
    EMode m_mode;
    int m_width;
    Clock m_clock;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_lastDraw;
    unsigned m_total = 0;
    unsigned m_done = 0;
    unsigned m_percent = 0;
    wxString m_current;
    bool m_drawn = false;
    bool m_active = false;
};

} // namespace VektoraCli
