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

namespace VektoraFuzz {

enum class EOutcome {
    eUnrecognised, // not a section stream / not a container anything opens
    eRefused,      // a clean refusal (decoder exception, container result code)
    eDecoded,      // decoded, but the encoder refused the result
    eConverted,    // decoded and converted
    eOpened,       // a container opened and its payload was read
};

// Receives the description of a broken invariant. The default prints it to
// stderr and aborts, so that a fuzzer keeps the input; the replay test sets
// one that records a test failure.
using FailureHook = void (*)(const std::string& what);
void SetFailureHook(FailureHook hook);

EOutcome RunDecodeHarness(const uint8_t* data, size_t size);
EOutcome RunContainerHarness(const uint8_t* data, size_t size);

} // namespace VektoraFuzz
