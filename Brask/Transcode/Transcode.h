// Single-file conversion: Brask::Transcode::CTranscode decodes one sample file
// completely with the multi-threaded decode driver, stamps the transcoding
// information into the instrument's common attributes, and encodes everything
// with the target codec into the target path with the multi-threaded encode
// driver. It reports its outcome to an ITranscode client, which is also how a
// batch reports upward. (Not to be confused with the application's conversion
// controller, the global CTranscode of app/.)
//
// Every complete result passes the output check (OutputCheck.h) before it
// replaces anything; a rejection fails the conversion as an encoding error
// ("Output check failed: " and why). The result check (CResultCheck) sees the
// complete result next, with the strokes it was encoded from, and may reject
// it: unless a program asks otherwise it is the verifier (Verifier.h), which
// decodes the result again and compares it with its source.
// CDelayedDelete deletes a finished object from a timer event of its own,
// after the chain of calls that reported its end has returned.
//
// Threads: GUI thread only (the drivers run their stroke jobs on workers and
// call back on the GUI thread). OnLog may arrive on worker threads and does
// nothing. A transcoder deleted while a phase runs ends that phase's jobs and
// waits for them before it frees the strokes and attributes they use.
#pragma once

#include "Brask/Codec/Attributes.h"
#include "Brask/Codec/SmpCodec.h"
#include "Brask/Codec/Util/CodecResult.h"
#include "Brask/Codec/Util/DecodeMultiThreaded.h"
#include "Brask/Codec/Util/EncodeMultiThreaded.h"
#include "Brask/FileSystem/PartFile.h"

#include <wx/string.h>
#include <wx/timer.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Brask {
namespace Transcode {

class ITranscode {
public:
    enum class EResult : int {
        eSuccess = 0,
        eFileError = 1, // the batch failed on a file or folder
        eDecodeError = 2,
        eEncodeError = 3,
        eBusy = 4,
        eCheckFailed = 5, // the result check rejected the complete result
    };

    virtual void OnTranscodeCompleted(EResult result, const Codec::Util::SDetails& details) = 0;
    virtual void OnTranscodeProgress(unsigned percent) = 0;
    virtual void OnTranscodeError(EResult result, const wxString& text) = 0;

protected:
    ~ITranscode() = default;
};

// The texts of the transcoder's results: "Success", "File error", "Decode
// error: ", "Encode error: " and "Verify error: " (each followed by the error
// detail), "Busy"; "Unknown error" for any other value.
const Codec::Util::SResultTable<ITranscode::EResult>& GetTranscodeResultTable();
wxString GetTranscodeErrorText(ITranscode::EResult result, const wxString& detail);

// What a result check is shown: the complete result, closed and on the disk
// under its part file's name beside the target, with the bytes that were
// written to it (read them, for example, with Codec::Util::ReadInstrument
// (bytes, ...): the file need not be read back), and what it was made from.
// Everything is valid during the call only.
struct SWrittenResult {
    const wxString& sourcePath;
    const wxString& targetPath;
    const FileSystem::CPartFile& file;
    const std::vector<uint8_t>& bytes;           // the result as written to the file, header and footer included
    const Codec::CAttributes& attributes;        // the source's, stamped with the transcode info
    const Codec::Util::CStrokeIOVector& strokes; // the source's decoded strokes, as they were encoded
    // Nothing reads the source's samples after the check: a check may free
    // each stroke's (CSmpStream::ReleaseSamples) once it is done with it.
    bool sourceDisposable = false;
};

// Called on a worker thread (the result's end phase; the conversion waits for
// it) once a result is complete and before it replaces anything. An empty
// text accepts the result; any other text rejects it: the result is removed,
// an earlier file of its name stays as it was, and the conversion fails with
// eCheckFailed and the text as its detail.
using CResultCheck = std::function<wxString(const SWrittenResult& result)>;

// The verifier as a result check (VerifyResult, Verifier.h): the check every
// conversion has unless a program asks for another one or for none.
CResultCheck GetVerifyingCheck();

// The parameters of one conversion. Codec::STranscodeInfo is the stamp of the
// converting application; the batch's parameters are Transcode::STranscodeInfo.
struct STranscodeAttributesFile {
    Codec::STranscodeInfo transcodeInfo;
    Codec::SCodec targetCodec;
    wxString sourcePath;
    wxString targetPath;
    CResultCheck check = GetVerifyingCheck(); // none: every complete result is accepted
};

class CTranscode;

// What a run learns of each phase of one file, and where it decides when the
// file goes on: the one observer of a transcoder (CTranscode::SetPhases). A
// run converting files ahead of their turn answers from its own state, so a
// file waits exactly as long as the files before it need. Every call comes on
// the GUI thread, inside the transcoder's own call chain.
class IFilePhases {
public:
    // The source is decoded. true: the encode starts now; false: it waits
    // for ContinueAsync.
    virtual bool OnFileDecoded(CTranscode& file) = 0;
    // The encode starts. true: the complete result, checked and synced,
    // waits for ReleaseCommit before it is put in place.
    virtual bool OnFileEncodeStarts(CTranscode& file) = 0;
    // Every stroke is coded; the result is assembled, checked and synced next.
    virtual void OnFileStrokesEncoded(CTranscode& file) = 0;
    // The source's decoded audio is freed (IsSourceReleased).
    virtual void OnFileSourceReleased(CTranscode& file) = 0;

protected:
    ~IFilePhases() = default;
};

class CTranscode : public Codec::Util::IProgress, public Codec::Util::INotifyEncode, public Codec::Util::INotifyDecode {
public:
    CTranscode(const STranscodeAttributesFile& parameters, ITranscode& client);
    // Ends a phase still running (waiting for its jobs), then frees the
    // drivers, the strokes and the attributes.
    virtual ~CTranscode();
    CTranscode(const CTranscode&) = delete;
    CTranscode& operator=(const CTranscode&) = delete;

    // 0: under way, exactly one OnTranscodeCompleted follows. Otherwise the
    // failure (2), with the error detail set; no report follows.
    ITranscode::EResult TranscodeAsync();

    // The observer of this file's phases (set before TranscodeAsync); none:
    // the file goes from one phase into the next at once.
    void SetPhases(IFilePhases* phases) { m_phases = phases; }
    bool IsDecoded() const { return m_decoded; }
    // Starts the encode of a decoded file that its observer held back. 0, or
    // 3 with the error detail set when the encode cannot start (then no
    // report follows). Does nothing for a file not decoded yet: its observer
    // is asked again then.
    ITranscode::EResult ContinueAsync();
    // Puts a result that its observer held back in place: at once when it is
    // waiting (its report comes from inside the call), else as soon as it is
    // ready.
    void ReleaseCommit();
    bool AreStrokesEncoded() const { return m_strokesEncoded; }
    // Whether the source's decoded audio has been freed: once the strokes are
    // coded without a result check, or once the result has passed its check.
    bool IsSourceReleased() const { return m_sourceReleased; }

    wxString GetErrorText(ITranscode::EResult result) const;
    const wxString& GetErrorDetail() const { return m_errorDetail; }
    const Codec::SCodec& GetSrcCodec() const { return m_srcCodec; }
    const Codec::SCodec& GetTgtCodec() const { return m_parameters.targetCodec; }
    const STranscodeAttributesFile& GetParameters() const { return m_parameters; }
    const Codec::Util::SDetails& GetDetails() const { return m_details; }
    const Codec::CAttributes& GetAttributes() const { return m_attributes; }
    const Codec::Util::CStrokeIOVector& GetStrokes() const { return m_strokes; }

    // IProgress: within-file progress is not passed on.
    void OnProgress(unsigned percent) override;
    void OnSetStatus(const wxString& text) override;
    void OnLog(const wxString& text) override;

    void OnEncodeCompleted(Codec::Util::EResult result) override;
    void OnStrokesEncoded() override;
    void OnResultChecked() override;
    void OnDecodeCompleted(Codec::Util::EResult result) override;

protected:
    // The two phases: 0, or 2 (decode) / 3 (encode) with the error detail set.
    ITranscode::EResult DecodeAsync();
    ITranscode::EResult EncodeAsync();

    // The drivers of the two phases.
    virtual std::unique_ptr<Codec::Util::CDecodeBundle> NewDecodeBundle();
    virtual std::unique_ptr<Codec::Util::CEncodeBundle> NewEncodeBundle();
    // The encode driver's check: the output check, then the parameters'
    // result check, each shown this conversion's source, target, attributes
    // and strokes.
    Codec::Util::CEncodeBundle::CCheck GetBundleCheck();
    // The output check of a complete result (CheckOutput); empty accepts it.
    // A stand-in codec without a map replaces it.
    virtual wxString CheckWrittenOutput(const SWrittenResult& result);
    // An encode driver's text with the system's reason behind it, when the
    // driver has one: "Encoding failed (No space left on device)".
    wxString WithSystemError(const wxString& text) const;
    // Frees the samples of every source stroke (their attributes stay) and
    // tells the observer.
    void ReleaseSourceAudio();

private:
    STranscodeAttributesFile m_parameters;
    Codec::SCodec m_srcCodec;
    ITranscode& m_client;
    std::unique_ptr<Codec::Util::CEncodeBundle> m_encoder;
    std::unique_ptr<Codec::Util::CDecodeBundle> m_decoder;
    wxString m_errorDetail = "Unknown";
    bool m_outputRejected = false; // the output check, not the result check, refused the result
    Codec::Util::SDetails m_details;
    Codec::CAttributes m_attributes;
    Codec::Util::CStrokeIOVector m_strokes;
    IFilePhases* m_phases = nullptr;
    bool m_decoded = false;
    bool m_encodeWaiting = false; // decoded; the observer holds the encode back
    bool m_strokesEncoded = false;
    bool m_sourceReleased = false;
};

// Deletes an object from a one-shot timer event 1 ms after construction, and
// then itself. Make it with new; it owns the object from then on.
template <class T>
class CDelayedDelete : public wxTimer {
public:
    static constexpr int kDelay = 1; // ms

    explicit CDelayedDelete(T* object) : m_object(object) { StartOnce(kDelay); }
    ~CDelayedDelete() override { delete m_object; }
    CDelayedDelete(const CDelayedDelete&) = delete;
    CDelayedDelete& operator=(const CDelayedDelete&) = delete;

    void Notify() override
    {
        delete m_object;
        m_object = nullptr;
        delete this;
    }

private:
    T* m_object;
};

} // namespace Transcode
} // namespace Brask
