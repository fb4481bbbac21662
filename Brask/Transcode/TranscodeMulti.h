// Batch conversion: CTranscodeMulti converts a list of source files for the
// window, with the interface and reports of a batch: it plans every result
// before the first file starts (mode 1: a folder named after the target
// extension beside each source, created when missing; mode 0: the batch's
// own temporary folder), reports the overall progress after each file, and
// ends with exactly one OnTranscodeCompleted to its client: success after the
// last file, or the first failure (later files are not converted; the results
// of earlier ones stay). A batch never overwrites a result it wrote itself:
// a source whose result is that of an earlier source of the batch (A.vsmp and
// A.VSMP in one folder, or two paths to one folder) fails with "File error:
// Same result as '<the earlier source>'" when its turn comes, and nothing is
// written for it.
//
// It is an adapter over the engine of `vektora-cli convert`
// (TranscodeFileByFile.h): the same result plan, the same reading ahead, the
// same verification (on unless the parameters switch it off), and with the
// parameters' keepGoing the same going on after a failed file (the
// completion then carries the first failure once every file has been tried).
// Folders the batch made that are empty at its end are removed again.
//
// Threads: GUI thread only. Deleting a batch while files convert ends their
// runs and waits for their jobs; unfinished output is removed.
#pragma once

#include "Brask/Codec/Attributes.h"
#include "Brask/Codec/SmpCodec.h"
#include "Brask/FileSystem/FileSystem.h"
#include "Brask/Transcode/Transcode.h"
#include "Brask/Transcode/TranscodeFileByFile.h"

#include <wx/arrstr.h>
#include <wx/string.h>

#include <memory>
#include <vector>

namespace Brask {
namespace Transcode {

class CTranscodeMulti : public ITranscode {
public:
    enum EOutput : int {
        eOutputTempFolder = 0, // into the batch's temporary folder
        eOutputSubFolder = 1,  // into a folder named after the target extension beside each source
    };

    CTranscodeMulti(ITranscode& client, const STranscodeInfo& parameters, const wxArrayString& inputs, EOutput mode);
    // Ends the files still converting (waiting for their jobs), then removes
    // the temporary folder.
    virtual ~CTranscodeMulti();
    CTranscodeMulti(const CTranscodeMulti&) = delete;
    CTranscodeMulti& operator=(const CTranscodeMulti&) = delete;

    // Where each file's begin and end are told as well (set before
    // TranscodeAsync); none by default.
    void SetFileReport(IFileReport* report) { m_report = report; }

    // Plans the outputs and starts the first file. 0: the batch runs and
    // exactly one OnTranscodeCompleted follows. Otherwise nothing runs and no
    // completion follows: 1 (a result folder cannot be made, reported through
    // OnTranscodeError first; or no inputs), 2, 3 or 5 (the first file failed
    // to start), 4 (busy).
    ITranscode::EResult TranscodeAsync();

    const wxArrayString& GetOutputFiles() const { return m_outputFiles; }
    const wxArrayString& GetInputFiles() const { return m_inputFiles; }
    // The files converted so far.
    unsigned GetDoneCnt() const { return m_run ? m_run->GetConvertedCnt() : 0; }
    unsigned GetFailedCnt() const { return m_run ? m_run->GetFailedCnt() : 0; }
    bool IsBusy() const { return m_run && m_run->IsBusy(); }
    // The result plan of the last start (its folders and clashes); null before.
    const CResultPlan* GetPlan() const { return m_run ? &m_run->GetPlan() : nullptr; }
    // The batch's temporary folder, made on first use (a batch of mode 1 needs none).
    const wxString& GetTempDir() const;
    // The texts of the transcoder's table; 2, 3 and 5 carry the failed file's detail.
    wxString GetErrorText(ITranscode::EResult result) const;

    // The result planning of mode 1 (ResultPlan.h), for anyone who must name
    // a result before the batch runs.
    static wxString S_GetTargetExtension(const Codec::SCodec& target);
    static wxString S_GetSubFolder(const wxString& input, const wxString& extension);
    static wxString S_GetOutputPath(const wxString& folder, const wxString& input, const wxString& extension);
    // The three together: where mode 1 puts the result of a source.
    static wxString S_GetResultPath(const wxString& input, const Codec::SCodec& target);
    static std::vector<int> S_FindSameResults(const wxArrayString& results);
    static wxString S_GetSameResultText(const wxString& firstSource);

    // The run's reports, passed on to the client. In-file progress (percent
    // of the current file) is scaled into the file's share of the gauge.
    void OnTranscodeCompleted(ITranscode::EResult result, const Codec::Util::SDetails& details) override;
    void OnTranscodeProgress(unsigned percent) override;
    void OnTranscodeError(ITranscode::EResult result, const wxString& text) override;

protected:
    // The transcoder of one file, reporting to client.
    virtual std::unique_ptr<CTranscode> NewTranscode(const STranscodeAttributesFile& parameters, ITranscode& client);

private:
    // The run's reports of the whole batch; progress goes straight to the
    // client, the rest through the batch.
    class CRunClient final : public ITranscode {
    public:
        explicit CRunClient(CTranscodeMulti& batch) : m_batch(batch) {}
        void OnTranscodeCompleted(EResult result, const Codec::Util::SDetails& details) override
        {
            m_batch.OnTranscodeCompleted(result, details);
        }
        void OnTranscodeProgress(unsigned percent) override { m_batch.m_client.OnTranscodeProgress(percent); }
        void OnTranscodeError(EResult result, const wxString& text) override { m_batch.OnTranscodeError(result, text); }

    private:
        CTranscodeMulti& m_batch;
    };

    ITranscode& m_client;
    STranscodeInfo m_parameters;
    EOutput m_outputMode;
    wxArrayString m_inputFiles;
    wxArrayString m_outputFiles;
    IFileReport* m_report = nullptr;
    CRunClient m_runClient{*this};
    mutable std::unique_ptr<FileSystem::CTempFolder> m_tempFolder;
    std::unique_ptr<CTranscodeFileByFile> m_run; // after the folder: it ends before the folder goes
};

} // namespace Transcode
} // namespace Brask
