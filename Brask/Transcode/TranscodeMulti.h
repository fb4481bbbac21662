// Batch conversion: CTranscodeMulti converts a list of source files strictly
// one after another with one CTranscode at a time. It plans every result path
// before the first file starts (mode 1: a folder named after the target
// extension beside each source, created when missing; mode 0: the batch's own
// temporary folder), reports the overall progress after each file, and ends
// with exactly one OnTranscodeCompleted to its client: success after the last
// file, or the first failure (later files are not converted; the results of
// earlier ones stay). A batch never overwrites a result it wrote itself:
// a source whose result is that of an earlier source of the batch (A.vsmp and
// A.VSMP in one folder, or two paths to one folder) fails with "File error:
// Same result as '<the earlier source>'" when its turn comes, and nothing is
// written for it.
//
// Threads: GUI thread only. Deleting a batch while a file converts ends that
// file's run and waits for its jobs; its unfinished output is removed.
#pragma once

#include "Brask/Codec/Attributes.h"
#include "Brask/Codec/SmpCodec.h"
#include "Brask/FileSystem/FileSystem.h"
#include "Brask/Thread/ThreadHandler.h"
#include "Brask/Transcode/Transcode.h"

#include <wx/arrstr.h>
#include <wx/string.h>

#include <memory>
#include <vector>

namespace Brask {
namespace Transcode {

// The parameters shared by all files of a batch (not to be confused with the
// converting application's stamp, Codec::STranscodeInfo, which they carry).
struct STranscodeInfo {
    Codec::STranscodeInfo transcodeInfo;
    Codec::SCodec targetCodec;
    // Asked about every complete result before it replaces anything; none
    // accepts every result. The verifier switches on here (Verifier.h).
    CResultCheck check;
};

class CTranscodeMulti : public ITranscode {
public:
    enum EOutput : int {
        eOutputTempFolder = 0, // into the batch's temporary folder
        eOutputSubFolder = 1,  // into a folder named after the target extension beside each source
    };

    CTranscodeMulti(ITranscode& client, const STranscodeInfo& parameters, const wxArrayString& inputs, EOutput mode);
    // Ends a file still converting (waiting for its jobs), then removes the
    // temporary folder.
    virtual ~CTranscodeMulti();
    CTranscodeMulti(const CTranscodeMulti&) = delete;
    CTranscodeMulti& operator=(const CTranscodeMulti&) = delete;

    // Plans the outputs and starts the first file. 0: the batch runs and
    // exactly one OnTranscodeCompleted follows. Otherwise nothing runs and no
    // completion follows: 1 (a result folder cannot be made, reported through
    // OnTranscodeError first; or no inputs), 2 or 3 (the first file failed to
    // start), 4 (busy).
    ITranscode::EResult TranscodeAsync();

    const wxArrayString& GetOutputFiles() const { return m_outputFiles; }
    const wxArrayString& GetInputFiles() const { return m_inputFiles; }
    unsigned GetDoneCnt() const { return m_done; }
    bool IsBusy() const { return m_busy; }
    // The batch's temporary folder, made on first use (a batch of mode 1 needs none).
    const wxString& GetTempDir() const;
    // The texts of the transcoder's table; 2 and 3 carry the current file's detail.
    wxString GetErrorText(ITranscode::EResult result) const;

    // The result planning of mode 1, for anyone who must name a result before
    // the batch runs: "vsmp3" for format 3, else "vsmp"; the folder named after
    // the extension beside the source (a relative path starts at the working
    // folder); the source's name with the extension in a folder. The path is
    // kept as the system will resolve it: no folding of "..", no tilde
    // expansion, and a link to a file gets its result beside the link. Both
    // are empty when the working folder of a relative path cannot be named.
    static wxString S_GetTargetExtension(const Codec::SCodec& target);
    static wxString S_GetSubFolder(const wxString& input, const wxString& extension);
    static wxString S_GetOutputPath(const wxString& folder, const wxString& input, const wxString& extension);
    // The three together: where mode 1 puts the result of a source.
    static wxString S_GetResultPath(const wxString& input, const Codec::SCodec& target);
    // For each result path, the index of the first earlier one that names the
    // same file as the system resolves them (the folder's real path and the
    // name's bytes), or -1. An empty path shares nothing.
    static std::vector<int> S_FindSameResults(const wxArrayString& results);
    // "Same result as '<source>'": why a source whose result is that of an
    // earlier one is not converted.
    static wxString S_GetSameResultText(const wxString& firstSource);

    // Reports of the current transcoder.
    void OnTranscodeCompleted(ITranscode::EResult result, const Codec::Util::SDetails& details) override;
    void OnTranscodeProgress(unsigned percent) override;
    void OnTranscodeError(ITranscode::EResult result, const wxString& text) override;

protected:
    // The transcoder of one file.
    virtual std::unique_ptr<CTranscode> NewTranscode(const STranscodeAttributesFile& parameters);

private:
    // Starts file number done: 0 (busy from now on) or the transcoder's failure.
    ITranscode::EResult TranscodeNextAsync();

    ITranscode& m_client;
    STranscodeInfo m_parameters;
    EOutput m_outputMode;
    Thread::CWorkerLease m_workers; // one set of worker threads for all files
    std::unique_ptr<CTranscode> m_current;
    wxArrayString m_inputFiles;
    wxArrayString m_outputFiles;
    std::vector<int> m_sameResults; // per input: the earlier input of the same result, or -1
    wxString m_sameResultText;      // why the current input is not converted
    unsigned m_done = 0;
    mutable std::unique_ptr<FileSystem::CTempFolder> m_tempFolder;
    bool m_busy = false;
};

} // namespace Transcode
} // namespace Brask
