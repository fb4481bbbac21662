// Where the results of a run go, decided once for every program that
// converts: the window's batch and the command line's run both take their
// result paths, folders and clashes from here.
//
// A source X.vsmp (any case of the extension) has the result X.vsmp3 in the
// folder named after the target extension beside it, or in a folder given for
// all of them (a batch's temporary folder). Paths are taken as the system
// will resolve them, never folded as text: "link/.." is the folder above the
// link's target, "~" is a name, and a link to a file has its result beside
// the link. A source whose result is that of an earlier source (A.vsmp and
// A.VSMP in one folder, or one folder reached through two paths) is never
// converted: converting it would replace a result the run may have written.
//
// The folders are made before the first file starts, each only when
// missing; at the end of a run those the plan made and that are still empty
// (files never reached, failed or stopped) are removed again. A folder that
// existed before, or that holds anything, is never touched.
//
// Threads: any one thread at a time (a run uses it on the GUI thread).
#pragma once

#include "Brask/Codec/SmpCodec.h"

#include <wx/arrstr.h>
#include <wx/string.h>

#include <vector>

namespace Brask {
namespace Transcode {

class CResultPlan {
public:
    // folder empty: each result beside its source; otherwise all in folder.
    // Nothing is made on the disk yet.
    CResultPlan(const wxArrayString& sources, const Codec::SCodec& target, const wxString& folder = wxString());

    unsigned GetCount() const { return static_cast<unsigned>(m_items.size()); }
    const wxString& GetSource(unsigned index) const { return m_items[index].source; }
    const wxString& GetTarget(unsigned index) const { return m_items[index].target; }
    const wxArrayString& GetTargets() const { return m_targets; }
    // The index of the earlier source with the same result, or -1.
    int GetSameResult(unsigned index) const { return m_items[index].same; }
    // Why a source is not converted ("File error: Same result as '<the
    // earlier source>'"), or empty.
    wxString GetSameResultText(unsigned index) const;

    // Makes the missing result folders, in source order, going on past one
    // that cannot be made. The index of the first such source, or -1.
    int MakeFolders();
    // "Unable to create folder '<folder>'" for a source whose folder could not
    // be made; empty otherwise.
    const wxString& GetFolderError(unsigned index) const { return m_items[index].folderError; }
    // Removes each folder MakeFolders made that is empty now, once.
    void RemoveEmptyFolders();

    // The pieces of the plan, for anyone who must name a result alone:
    // "vsmp3" for format 3, else "vsmp"; the folder named after the extension
    // beside a source (a relative path starts at the working folder); the
    // source's name with the extension in a folder. Both are empty when the
    // working folder of a relative path cannot be named.
    static wxString S_GetTargetExtension(const Codec::SCodec& target);
    static wxString S_GetSubFolder(const wxString& input, const wxString& extension);
    static wxString S_GetOutputPath(const wxString& folder, const wxString& input, const wxString& extension);
    // For each result path, the index of the first earlier one that names the
    // same file as the system resolves them (the folder's real path and the
    // name's bytes), or -1. An empty path shares nothing.
    static std::vector<int> S_FindSameResults(const wxArrayString& results);
    // "Same result as '<source>'".
    static wxString S_GetSameResultText(const wxString& firstSource);

private:
    struct SItem {
        wxString source;
        wxString folder;
        wxString target;
        int same = -1;
        wxString folderError;
    };

    std::vector<SItem> m_items;
    wxArrayString m_targets;
    std::vector<wxString> m_made; // folders made by MakeFolders, in order
};

} // namespace Transcode
} // namespace Brask
