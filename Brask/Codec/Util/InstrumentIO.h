// Whole instruments read and written on the calling thread, with the codec
// factories and the steps and result codes of the conversion's drivers: the
// one way the programs, tools and tests get an instrument into memory or onto
// the disk without an event loop (the verifier, the command line's info and
// export, the demo writer, the test helpers, the fuzz harness, the benchmark).
//
//   ReadInstrument / DecodeInstrument   a sample file / a section stream into memory
//   WriteInstrument / EncodeInstrument  an instrument into a sample file / a section stream
//
// Reading: the BIN container opened with its check values proven and its whole
// payload loaded (LoadVektFile), or a container held in memory with the same
// checks (FindVektPayload), the codec probed, the descriptive sections read by
// the codec's decoder, a map that lists no stroke twice, every stroke
// decoded through a view of its own, the decoder's end step. Writing: the
// encoder's sections and strokes, then a new BIN container (header version 0,
// type vsmp, the format's content version, the category code) written through
// a part file that replaces the target only once it is complete.
//
// The stroke jobs run one after another, or as a runner runs them (tests run
// them on several threads at once). Each decode and encode has codec state of
// its own, so reads and writes may run beside each other and beside a
// conversion.
#pragma once

#include "Brask/Codec/Attributes.h"
#include "Brask/Codec/BinStream.h"
#include "Brask/Codec/SmpCodec.h"
#include "Brask/Codec/SmpStream.h"
#include "Brask/Codec/Util/CodecResult.h"
#include "Brask/Codec/Util/DecodeMultiThreaded.h"
#include "Brask/Codec/Util/EncodeMultiThreaded.h"
#include "Brask/FileStream/BINFileStream.h"
#include "Brask/FileSystem/PartFile.h"

#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Brask {
namespace Codec {
namespace Util {

// One stroke held in memory.
struct SStroke {
    std::unique_ptr<SStrokeAttributes> attributes = std::make_unique<SStrokeAttributes>();
    std::unique_ptr<CSmpStreamMemory> samples = std::make_unique<CSmpStreamMemory>();
};

// An instrument held in memory: its codec identity (the probed one, after a
// read), its attributes and its strokes in the order of the map's stroke list.
// Movable: the attributes are held by pointer.
struct SInstrument {
    SCodec codec;
    std::unique_ptr<CAttributes> attributes = std::make_unique<CAttributes>();
    std::vector<SStroke> strokes;

    // Records that refer to the strokes without owning them, as the encoder
    // and the stroke comparison take them.
    CStrokeIOVector GetStrokeIO() const;
};

// Where a read or write stopped, and what the codec threw there.
struct SCodecFailure {
    enum class EStep {
        eNone,   // it did not stop
        eOpen,   // the file could not be opened, read or written
        eProbe,  // the stream's codec is not recognised
        eBegin,  // the descriptive sections
        eStroke, // a stroke
        eEnd,    // the end step
    };

    EStep step = EStep::eNone;
    int exception = -1;   // the codec's exception value; -1 for anything else it threw
    bool foreign = false; // the step threw something other than the codec's exception
};

// Runs job (0) to job (count - 1), each once, and returns when all have
// returned; they may run at once. The jobs throw nothing.
using CStrokeJobRunner = std::function<void(size_t count, const std::function<void(size_t index)>& job)>;

// Sees each stroke in its job as soon as it is decoded, with its index in the
// map's stroke list, and may use its samples up and free them (a reader that
// wants each stroke once need not hold them all). Throws nothing.
using CStrokeSink = std::function<void(size_t index, SStroke& stroke)>;

// Decodes a section stream. fileName goes to the decoder (formats 1 and 2
// take names and a revision from it). The result is the decode driver's: 0;
// eFormatUnknown; the translated exception of the sections or the end step,
// or eFailed for anything else they throw; eMapFailed for a map that lists a
// stroke twice; eFailed when a stroke fails, whatever it threw. sink, when
// given, sees every stroke that decoded.
EResult DecodeInstrument(const uint8_t* bytes, int size, const wxString& fileName, SInstrument& out,
                         SCodecFailure* failure = nullptr, const CStrokeJobRunner& runner = nullptr,
                         const CStrokeSink& sink = nullptr);
EResult DecodeInstrument(const CBinStreamMemory& payload, const wxString& fileName, SInstrument& out,
                         SCodecFailure* failure = nullptr, const CStrokeJobRunner& runner = nullptr,
                         const CStrokeSink& sink = nullptr);

// Reads a sample file: eCannotOpen when its container cannot be opened, fails
// its checks or cannot be loaded; otherwise as DecodeInstrument, with the
// file's name. header, when given, receives the container's header.
EResult ReadInstrument(const wxString& path, SInstrument& out, FileStream::CBINHeader* header = nullptr,
                       SCodecFailure* failure = nullptr);
// The same for a part file, read through its descriptor under the name of its
// target; runner, when given, runs the stroke decodes.
EResult ReadInstrument(const FileSystem::CPartFile& file, SInstrument& out, FileStream::CBINHeader* header = nullptr,
                       SCodecFailure* failure = nullptr, const CStrokeJobRunner& runner = nullptr);
// The same for a whole container held in memory as it was written to a file
// (CBinOutputVektFile::GetBytes), under fileName; its payload is read where it
// lies. sink as for DecodeInstrument.
EResult ReadInstrument(const std::vector<uint8_t>& bytes, const wxString& fileName, SInstrument& out,
                       FileStream::CBINHeader* header = nullptr, SCodecFailure* failure = nullptr,
                       const CStrokeJobRunner& runner = nullptr, const CStrokeSink& sink = nullptr);

// Encodes into a section stream with the options. The result is the encode
// driver's: 0, the translated encoder exception, or eFailed for anything else
// the encoder throws.
EResult EncodeInstrument(const SCodec& codec, const CAttributes& attributes, const CStrokeIOVector& strokes,
                         CBinStream& output,
                         const SEncodeAttributes& options = CEncodeMultiThreaded::S_GetEncodeAttributes(),
                         SCodecFailure* failure = nullptr, const CStrokeJobRunner& runner = nullptr);

// Writes a sample file (replacing one of that name) with the options: as
// EncodeInstrument, and eCannotOpen when the file cannot be made or written
// completely; nothing of it stays on the disk then. check, when given, sees
// the complete file (its part file and the bytes written to it) before it
// replaces anything, as a conversion's result check does: a text rejects it
// (eResultRejected, with the text in rejection), and an earlier file of the
// name stays as it was.
// What the check throws passes through, the part file removed.
EResult WriteInstrument(const wxString& path, const SCodec& codec, const CAttributes& attributes,
                        const CStrokeIOVector& strokes,
                        const SEncodeAttributes& options = CEncodeMultiThreaded::S_GetEncodeAttributes(),
                        const CEncodeBundle::CCheck& check = nullptr, wxString* rejection = nullptr);

} // namespace Util
} // namespace Codec
} // namespace Brask
