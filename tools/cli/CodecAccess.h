// The command line's one way to whole instruments on the disk, over the
// core's instrument reader and writer (Brask/Codec/Util/InstrumentIO.h) and
// its verifier (Brask/Transcode/Verifier.h):
//
//   ReadInstrument       a sample file into memory, with its container header
//                        (info, export-wav, test)
//   WriteInstrumentFile  an instrument onto the disk through a part file,
//                        optionally checked before it replaces anything
//                        (demo, import, sf2-to-vsmp)
//   VerifyWritten        the conversion's verification as such a check (import)
//   CheckConversion      the rest of a conversion, in memory (test)
//
// Failures of a write or a check carry the texts a conversion reports
// ("Encode error: ...", "Verify error: ..."); a read gives the decode driver's
// own text ("Decode failed"), which `convert` reports after "Decode error: ".
//
// Threads: any thread. Every read, write and check has codec state of its
// own, so several files may be read, written and checked at once.
#pragma once

#include <utility>
#include <vector>

#include <wx/string.h>

#include "Brask/Codec/Attributes.h"
#include "Brask/Codec/SmpCodec.h"
#include "Brask/Codec/SmpStream.h"
#include "Brask/Codec/Util/EncodeMultiThreaded.h"
#include "Brask/Codec/Util/InstrumentIO.h"
#include "Brask/FileSystem/PartFile.h"
#include "cli/DecodedInstrument.h"

namespace VektoraCli {

// The target of a conversion: format 3, Sharc metric.
Brask::Codec::SCodec ConversionTargetCodec();
// Stamps the conversion's transcoding information into the attributes.
void StampAsConverted(Brask::Codec::CAttributes& attributes);

// Reads and decodes a whole file, loaded exactly as a conversion loads it.
// True with `out` filled; false with the decode driver's text in `error`
// ("Unable to open input file", "File format not recognized", ...).
bool ReadInstrument(const wxString& path, SDecodedInstrument& out, wxString& error);

// A stroke the writer encodes: its attributes and samples, the caller's.
using StrokeRef = std::pair<const Brask::Codec::SStrokeAttributes*, const Brask::Codec::CSmpStream*>;
std::vector<StrokeRef> GetStrokeRefs(const Brask::Codec::Util::SInstrument& instrument);

// Sees the complete file before it replaces anything: empty accepts it, any
// other text rejects it (the reason, without "Verify error: ").
using CWrittenCheck = Brask::Codec::Util::CEncodeBundle::CCheck;

// Encodes an instrument with the conversion's encoder options and writes it
// as a new container into a part file beside `path`, which replaces `path`
// once it is complete, accepted by `check` (when given) and on the disk.
// Empty on success; otherwise "Encode error: " and the encoder's text, or
// "Verify error: " and the check's; nothing of the new file is left then, and
// an earlier file of that name stays as it was.
wxString WriteInstrumentFile(const wxString& path, const Brask::Codec::SCodec& codec,
                             const Brask::Codec::CAttributes& attributes, const std::vector<StrokeRef>& strokes,
                             const CWrittenCheck& check = nullptr);

// The check a conversion makes: the complete file decoded again (from the
// bytes written to it, as a CWrittenCheck is given them with the file) and
// every stroke compared with the strokes it was written from. Empty when it
// plays them; otherwise the reason.
wxString VerifyWritten(const Brask::FileSystem::CPartFile& file, const std::vector<uint8_t>& bytes,
                       const Brask::Codec::Util::SInstrument& intended);

// The rest of a conversion of a decoded source, in memory: stamped, encoded
// for format 3 and decoded again and compared. Empty when it would convert;
// otherwise the text `convert` gives ("Encode error: ...", "Verify error:
// ..."). The source's attributes get the stamp.
wxString CheckConversion(Brask::Codec::Util::SInstrument& source);

} // namespace VektoraCli
