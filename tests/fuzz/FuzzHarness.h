// The bodies of the fuzz targets, shared by the libFuzzer programs (clang,
// built with -DVEKTORA_FUZZ=ON) and by the replay test that runs every saved
// input of tests/data/fuzz-regressions in the ordinary build.
//
//   RunDecodeHarness     the bytes are a section-stream payload: probe, decode
//                        every stroke of the map, and convert what decoded to
//                        format 3, Sharc, as the conversion pipeline does
//   RunContainerHarness  the bytes are a whole file: open it as a BIN
//                        container (checked and unchecked), read its payload,
//                        and open it through the general input probe
//   RunVSPHarness        the bytes are a whole file: the VSP pack's header
//                        readers and static tests on a memory stream, then the
//                        pack stream on a file (checked, unchecked, and with a
//                        repaired checksum)
//   RunSectionHarness    byte 0 picks one section reader (or the header walk),
//                        byte 1 the format and metric, bytes 2 to 5 a stroke
//                        id; the rest is a section stream read by that reader
//                        alone, with a legacy zone resolver in place for
//                        formats 1 and 2
//   RunLegacyZoneHarness the bytes are a program of steps on the legacy zone
//                        resolver (allocator mode, map entries, root keys,
//                        resets); the resolved zones must match the pending
//                        ones and survive the format-3 map section
//   RunRoundTripHarness  the bytes are a section-stream payload of format 1 or
//                        2: decoded, encoded to format 3 in memory, decoded
//                        again, and every stroke compared as the conversion's
//                        verification does; any difference is a failure,
//                        except on a stroke so damaged that the verification
//                        may reject its result (cut inside a frame, a loop of
//                        no length, samples past the loop end unlike the
//                        loop's wrap); on such a stroke, a result that the
//                        verification accepts must play it all the same
//
// The codec's and the containers' refusals are the expected outcome of bad
// input and are swallowed. Anything else escapes: a crash, a sanitizer report,
// an exception of another kind, or a broken invariant, which the harness
// reports through the failure hook (the fuzz programs abort on it).
//
// Threads: one call at a time per process (the container harness reuses one
// temporary file per process).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Brask::Codec::Util {
struct SInstrument;
} // namespace Brask::Codec::Util

namespace VektoraFuzz {

enum class EOutcome {
    eUnrecognised, // not a section stream / not a container anything opens
    eRefused,      // a clean refusal (decoder exception, container result code)
    eDecoded,      // decoded, but the encoder refused the result
    eConverted,    // decoded and converted
    eRejected,     // converted, but the verification rejects the result (a damaged source)
    eOpened,       // a container opened and its payload was read
    eRead,         // a section reader or the zone resolver ran to its end
};

// Receives the description of a broken invariant. The default prints it to
// stderr and aborts, so that a fuzzer keeps the input; the replay test sets
// one that records a test failure.
using FailureHook = void (*)(const std::string& what);
void SetFailureHook(FailureHook hook);

EOutcome RunDecodeHarness(const uint8_t* data, size_t size);
EOutcome RunContainerHarness(const uint8_t* data, size_t size);
EOutcome RunVSPHarness(const uint8_t* data, size_t size);
EOutcome RunSectionHarness(const uint8_t* data, size_t size);
EOutcome RunLegacyZoneHarness(const uint8_t* data, size_t size);
EOutcome RunRoundTripHarness(const uint8_t* data, size_t size);
// The round trip's steps after the decode, on an instrument held in memory
// (tests shape its strokes' boundaries there); it takes the conversion's stamp.
EOutcome RunRoundTrip(Brask::Codec::Util::SInstrument& source);

// Every harness by name (the part of its fuzz program's name after "fuzz_"),
// for the replay test and the fuzz programs.
struct SHarness {
    const char* name;
    EOutcome (*run)(const uint8_t* data, size_t size);
};
extern const SHarness kHarnesses[6];

} // namespace VektoraFuzz
