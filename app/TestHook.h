// A record of what the window shows, for the end-to-end tests that drive the
// real window in an X server: when the environment variable
// VEKTORA_TEST_STATUS_FILE names a file, each line the window shows is
// appended to it as it happens (UTF-8, one event a line, fields separated by
// tabs; a line break or a tab inside a field is written as \n or \t):
//
//   shown    <title> <build label> <logo on the screen: x,y,width,height>
//   text     <status text>
//   label    <status text as the line shows it>  (when it is shortened)
//   file     <second status line>
//   hover    1 | 0             (a drag came over the window, or left it)
//   progress <gauge value>
//   dialog   <title>           (a modal box opens: a message, a file or
//                               folder dialog, the batch report)
//   row      <outcome> <file> <result or reason>  (a line of the report shown)
//   copied   <text>            (the report was put on the clipboard)
//   open     <folder>          (the file manager is asked to open it)
//   closed   <title>           (the box was closed)
//   close                      (the window received a close request)
//
// Without the variable nothing is written and nothing else changes.
//
// Threads: GUI thread only.
#pragma once

#include <wx/string.h>

namespace TestHook {

// Whether a status file is named (read once).
bool IsOn();
// Appends one line of tab-separated fields; does nothing when off.
void Record(const wxString& event, const wxString& a = wxString(), const wxString& b = wxString(),
            const wxString& c = wxString());

} // namespace TestHook
