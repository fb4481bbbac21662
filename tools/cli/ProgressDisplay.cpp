/*
 * Shows conversion progress in one of three ways, chosen once at construction: a terminal line
 * overwritten in place, one plain line per finished file, or failures only. Begin arms the
 * display. SetPercent, FileBegin and FileEnd update the counters and the current path, and in bar
 * mode each redraws at once; Tick redraws only when the interval has passed since the last draw.
 * End erases the bar and disarms the display. Draw and Clear share m_drawn, so PrintLine can erase
 * a visible bar, write its line and draw the bar again. The clock can be passed in, so elapsed
 * times can be controlled.
 */
#include "cli/ProgressDisplay.h"

#include <algorithm>

#include <wx/filename.h>

#include "cli/CliCommon.h"

namespace VektoraCli {

namespace {

// Width of the bar in cells: 50 percent fills 15 of them and 99 percent fills 29, because the
// division rounds down.
constexpr int kBarCells = 30;
// Tick draws only after at least this much time, which is at most five redraws a second.
constexpr auto kRedrawInterval = std::chrono::milliseconds(200);

// Shortens a text to at most `room` characters (code points), keeping its end,
// which holds the distinctive part of a file name.
wxString FitEnd(const wxString& text, int room)
{
    // Example: "abcdefghij" with room 6 gives "...hij". With room 3 there is no space for the dots
    // and any text, so it gives "hij".
    if (room <= 0)
        return wxString();
    if (static_cast<int>(text.length()) <= room)
        return text;
    if (room <= 3)
        return text.Right(static_cast<size_t>(room));
    return "..." + text.Right(static_cast<size_t>(room - 3));
}

} // namespace

// The width is raised to at least 20, and an empty clock falls back to steady_clock.
CProgressDisplay::CProgressDisplay(FILE* out, FILE* err, EMode mode, int width, Clock clock)
    : m_out(out),
      m_err(err),
      m_mode(mode),
      m_width(std::max(width, 20)),
      m_clock(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); }))
{
    // Both times start here, so Tick measures its interval from a defined point even before Begin
    // is called.
    m_start = m_lastDraw = m_clock();
}

void CProgressDisplay::SetGivenPaths(const std::vector<wxString>& paths)
{
    m_given = paths;
}

wxString CProgressDisplay::ShownPath(const wxString& source) const
{
    // Compared folder by folder, so that "lib", "lib/" and "lib//" are one
    // folder; of several given folders holding the file, the innermost wins.
    const wxFileName file(source);
    const wxArrayString dirs = file.GetDirs();
    wxString shown = source;
    for (const wxString& path : m_given) {
        const wxFileName folder = wxFileName::DirName(path);
        const wxArrayString top = folder.GetDirs();
        // A relative file cannot lie in an absolute folder, or the other way round. A folder with
        // more components than the file's own folder cannot hold it.
        if (folder.IsAbsolute() != file.IsAbsolute() || top.size() > dirs.size())
            continue;
        bool inside = true;
        for (size_t i = 0; i < top.size() && inside; ++i)
            inside = top[i] == dirs[i];
        if (!inside)
            continue;
        wxString below;
        for (size_t i = top.size(); i < dirs.size(); ++i)
            below += dirs[i] + wxFileName::GetPathSeparator();
        below += file.GetFullName();
        // The shortest remainder wins. Given ~/Samples and ~/Samples/Kits, the file
        // ~/Samples/Kits/Grand.vsmp becomes "Grand.vsmp" rather than "Kits/Grand.vsmp". When no
        // folder matches, the source is shown unchanged.
        if (below.length() < shown.length())
            shown = below;
    }
    return shown;
}

void CProgressDisplay::Begin(unsigned total)
{
    m_total = total;
    m_done = 0;
    m_start = m_clock();
    m_active = true;
    if (m_mode == kBar)
        Draw();
}

void CProgressDisplay::SetPercent(unsigned percent)
{
    // The clamp keeps RenderBar from filling more than kBarCells cells.
    m_percent = std::min(percent, 100u);
    if (m_mode == kBar && m_active)
        Draw();
}

void CProgressDisplay::FileBegin(unsigned /*index*/, const wxString& source)
{
    m_current = ShownPath(source);
    if (m_mode == kBar && m_active)
        Draw();
}

void CProgressDisplay::FileEnd(unsigned index, const wxString& source, const wxString& target, bool ok,
                               const wxString& text)
{
    // The count rises before any output, so the redraw below already shows the finished file.
    ++m_done;
    if (!ok) {
        // Failures are printed in every mode, including silent. They go through PrintLine so that
        // a visible bar is erased first.
        PrintLine(m_err, std::string(kProgramName) + ": " + ToUtf8(source) + ": " + ToUtf8(text));
    } else if (m_mode == kLines) {
        // The index starts at zero and is printed from one: index 0 of 5 shows as "[1/5]".
        std::fprintf(m_out, "[%u/%u] %s -> %s\n", index + 1, m_total, ToUtf8(source).c_str(), ToUtf8(target).c_str());
        std::fflush(m_out);
    }
    if (m_mode == kBar && m_active)
        Draw();
}

void CProgressDisplay::Tick()
{
    if (m_mode != kBar || !m_active)
        return;
    if (m_clock() - m_lastDraw >= kRedrawInterval)
        Draw();
}

void CProgressDisplay::End()
{
    if (m_mode == kBar)
        Clear();
    m_active = false;
}

void CProgressDisplay::PrintLine(FILE* stream, const std::string& line)
{
    const bool redraw = m_mode == kBar && m_drawn;
    if (redraw)
        Clear();
    // Pending output on m_out is flushed first, so that when both streams share a terminal, text
    // written earlier appears before this line.
    std::fflush(m_out);
    std::fprintf(stream, "%s\n", line.c_str());
    std::fflush(stream);
    if (redraw && m_active)
        Draw();
}

std::string CProgressDisplay::FormatElapsed(std::chrono::milliseconds elapsed)
{
    // A negative duration counts as zero. Example: 3725000 ms is 3725 s, which gives h=1, m=2, s=5
    // and prints "1:02:05". 65000 ms prints "01:05".
    const long long total = std::max<long long>(0, elapsed.count() / 1000);
    const long long h = total / 3600;
    const long long m = (total / 60) % 60;
    const long long s = total % 60;
    char text[32];
    if (h > 0)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", h, m, s);
    else
        std::snprintf(text, sizeof text, "%02lld:%02lld", m, s);
    return text;
}

std::string CProgressDisplay::RenderBar() const
{
    const int filled = static_cast<int>(m_percent) * kBarCells / 100;
    std::string line = "[" + std::string(static_cast<size_t>(filled), '#') +
        std::string(static_cast<size_t>(kBarCells - filled), '.') + "] ";
    char counts[64];
    std::snprintf(counts, sizeof counts, "%u/%u  ", m_done, m_total);
    line += counts;
    line += FormatElapsed(std::chrono::duration_cast<std::chrono::milliseconds>(m_clock() - m_start));
    // The file's path is appended only while files remain, so the finished line shows just the
    // bar, the counts and the time.
    if (!m_current.empty() && m_done < m_total) {
        line += "  ";
        // One column stays free so that the terminal never wraps the line.
        const int room = m_width - 1 - static_cast<int>(line.size());
        line += ToUtf8(FitEnd(m_current, room));
    }
    return line;
}

void CProgressDisplay::Draw()
{
    // '\r' returns to the first column and ESC[K erases the rest of the line, so a shorter line
    // leaves no trailing characters.
    std::fprintf(m_out, "\r%s\033[K", RenderBar().c_str());
    std::fflush(m_out);
    m_drawn = true;
    m_lastDraw = m_clock();
}

void CProgressDisplay::Clear()
{
    // If nothing is on screen there is nothing to erase, which keeps End and PrintLine from
    // writing control codes needlessly.
    if (!m_drawn)
        return;
    std::fprintf(m_out, "\r\033[K");
    std::fflush(m_out);
    m_drawn = false;
}

} // namespace VektoraCli
