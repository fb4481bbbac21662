// Puts a new file in place the way a conversion puts its result: written
// completely under a temporary name beside the target, checked, synchronised
// to the disk and renamed over the target, so that the target is either the
// complete new file or exactly what it was before.
//
// The temporary file lives in a private folder (mode 0700, named
// ".NAME.XXXXXX") made beside the target, so that nobody else can swap it for
// a link between its creation and its writing; it is created exclusively
// (O_EXCL, O_NOFOLLOW). The target itself may not be a symbolic link or a
// folder (refused before anything is written; the rename would replace a link
// and never write through it). A missing target folder is created.
//
// Threads: one call at a time per target.
#pragma once

#include <functional>

#include <wx/string.h>

namespace VektoraCli {

// Each step returns empty on success, otherwise why it failed.
using FileStep = std::function<wxString(const wxString& temporaryPath)>;

// write fills the temporary file (it exists, empty, when write is called);
// check may read it. `stop` is asked after each step: true abandons the
// replacement (then the result is "interrupted"). Empty on success;
// otherwise the reason, with nothing of the new file left behind.
wxString ReplaceFileSafely(const wxString& target, const FileStep& write, const FileStep& check,
                           const std::function<bool()>& stop);

} // namespace VektoraCli
