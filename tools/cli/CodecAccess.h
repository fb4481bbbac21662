// The one place where `import` and `test` reach the instrument reader, the
// instrument writer and the stroke comparison, and where they get the texts a
// conversion reports ("Decode error: ...", "Encode error: ...", "Verify
// error: ...").
//
// Threads: any thread. The reader and the writer run under one lock, held
// for a whole file: the legacy zone resolver and the encoder's options are
// process-wide today, so no two files may be decoded or encoded at the same
// time (see CodecStateLock). The comparison needs no lock.
#pragma once

#include <mutex>
#include <vector>

#include <wx/string.h>

#include "Brask/Codec/Attributes.h"
#include "Brask/Codec/SmpCodec.h"
#include "cli/DecodedInstrument.h"
#include "cli/InstrumentWriter.h"

namespace VektoraCli {

// Serialises every decode and encode of a whole file.
// TEMPORARY: remove once the legacy zone resolver and the encoder options are
// held per conversion; `test` then checks its files truly in parallel.
std::mutex& CodecStateLock();

// The target of a conversion: format 3, Sharc metric.
Brask::Codec::SCodec ConversionTargetCodec();
// Stamps the conversion's transcoding information (application 1, build 58).
void StampAsConverted(Brask::Codec::CAttributes& attributes);

// Reads and decodes a whole file. Empty on success; otherwise the text a
// conversion reports for the failure ("Decode error: Decode failed").
wxString DecodeInstrumentFile(const wxString& path, SDecodedInstrument& out);

// Encodes and writes an instrument. Empty on success; otherwise the text a
// conversion reports ("Encode error: Encoding failed: Bandwidth too low").
wxString EncodeInstrumentFile(const wxString& path, const Brask::Codec::SCodec& codec,
                              const Brask::Codec::CAttributes& attributes, const std::vector<StrokeRef>& strokes);

// Reads back a written file and compares it stroke by stroke with what was
// meant to be written. Empty when equal; otherwise the verification's text
// ("Verify error: stroke 1: ...").
wxString VerifyWritten(const SDecodedInstrument& intended, const wxString& written);

} // namespace VektoraCli
