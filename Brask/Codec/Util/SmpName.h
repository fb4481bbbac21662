// Splitting of format 1 and 2 sample file names into their identification:
// up to three name parts separated by underscores, and a version written at
// the end of the last part (1.5, 1.05 or a 'v' and a digit). The version gives
// a first number (the digit before the point) and a second number (the part
// after the point in hundredths: 1.5 gives 50, 1.05 gives 5).
//
// Outputs that a rule does not reach keep the caller's values, so callers
// pre-set their placeholders. Character tests are on single bytes; trimming is
// at the right end only. Pure text functions: no state, any thread.
#pragma once

#include <wx/string.h>

namespace Brask {
namespace Codec {
namespace Util {

// Drops a vsmp / vsmp3 extension and folders, then splits by the number of
// underscores (1: S_SplitSmpName_v3 into part 1 and part 3; 2:
// S_SplitSmpName_v1_2; otherwise part 1 = the whole input name). Always true.
bool SmpName_Split(const wxString& name, wxString& part1, wxString& part2, wxString& part3, unsigned& first,
                   unsigned& second);

// Three parts; the version is read from part 3 ('.', 'v'/'V' and point-two-digit
// forms). False when the text holds no underscore.
bool S_SplitSmpName_v1_2(const wxString& text, wxString& part1, wxString& part2, wxString& part3, unsigned& first,
                         unsigned& second);

// Two parts; the version is read from part 2 (no 'v' form). False when the text
// holds no underscore.
bool S_SplitSmpName_v3(const wxString& text, wxString& part1, wxString& part2, unsigned& first, unsigned& second);

} // namespace Util
} // namespace Codec
} // namespace Brask
