#!/usr/bin/env bash
# Builds everything and runs the whole test suite three times, with the
# compiler's warnings as errors: in a Release build (with the window program:
# its tests run on Xvfb servers of their own, and the installation and Debian
# package are checked), under AddressSanitizer and UndefinedBehaviorSanitizer
# (without the window program, whose widget library is not built for the
# sanitizers), then the fuzz programs (clang, the same sanitizers: the saved
# findings replayed, and each program briefly over its seeds and the saved
# findings), and (the areas that run worker threads) under ThreadSanitizer.
# The last line says how many of the tests that need the reference fixtures
# were skipped, and why; with CI=true missing fixtures fail the run instead.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
vektora_need_packages "${VEKTORA_BUILD_PACKAGES[@]}" "${VEKTORA_TEST_PACKAGES[@]}" "${VEKTORA_FUZZ_PACKAGES[@]}"

jobs=$(nproc)
fixtures=${VEKTORA_FIXTURES_DIR:-../shared/fixtures}
if [ ! -d "$fixtures" ]; then
    if [ "${CI:-}" = true ]; then
        echo "The reference fixtures are missing: $fixtures not found (CI needs them)." >&2
        exit 1
    fi
    fixtures_missing=1
else
    fixtures_missing=0
fi
fixtures_skipped=0

configure() {   # build folder, then cmake options
    local build=$1
    shift
    cmake -S . -B "$build" -DVEKTORA_WARNINGS_AS_ERRORS=ON "$@" >/dev/null
}

# Runs the build's tests (the ctest options select them): first those that do
# not need the fixtures, then those that do, counting the skipped ones.
run_tests() {   # build folder, then ctest options
    local build=$1
    shift
    (cd "$build" && ctest --output-on-failure -j"$jobs" -LE fixtures "$@")
    local log
    log=$(mktemp)
    local status=0
    (cd "$build" && ctest --output-on-failure -j"$jobs" -L fixtures "$@") | tee "$log" || status=$?
    fixtures_skipped=$((fixtures_skipped + $(grep -c '\*\*\*Skipped' "$log" || true)))
    rm -f "$log"
    return "$status"
}

echo "== Release build"
configure build/test-release -DCMAKE_BUILD_TYPE=Release -DVEKTORA_BUILD_BENCH=OFF -DVEKTORA_BUILD_GUI=ON
cmake --build build/test-release -j"$jobs"
run_tests build/test-release

echo "== AddressSanitizer and UndefinedBehaviorSanitizer build"
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
configure build/test-asan -DCMAKE_BUILD_TYPE=Debug -DVEKTORA_SANITIZE=address,undefined \
    -DVEKTORA_BUILD_BENCH=OFF -DVEKTORA_BUILD_GUI=OFF
cmake --build build/test-asan -j"$jobs"
run_tests build/test-asan

# VEKTORA_FUZZ_SECONDS per program (10 unless set), from a fresh corpus; any
# finding fails the run. The clang build keeps its warnings (the shared list
# is written for g++).
echo "== Fuzz programs: the saved findings, then ${VEKTORA_FUZZ_SECONDS:-10} s each"
VEKTORA_FUZZ_BUILD=build/test-fuzz VEKTORA_FUZZ_FRESH=1 VEKTORA_FIXTURES_DIR="$fixtures" \
    tests/fuzz/run-fuzz.sh "${VEKTORA_FUZZ_SECONDS:-10}"

echo "== ThreadSanitizer build of the worker-thread, pipeline and command-line tests"
configure build/test-tsan -DCMAKE_BUILD_TYPE=Debug -DVEKTORA_SANITIZE=thread \
    -DVEKTORA_BUILD_BENCH=OFF -DVEKTORA_BUILD_GUI=OFF
cmake --build build/test-tsan -j"$jobs" --target test_thread test_pipeline test_cli
run_tests build/test-tsan -L tsan

if [ "$fixtures_skipped" -eq 0 ]; then
    echo "Fixture tests: 0 skipped"
elif [ "$fixtures_missing" -eq 1 ]; then
    echo "Fixture tests: $fixtures_skipped skipped: $fixtures not found"
else
    echo "Fixture tests: $fixtures_skipped skipped: see the skipped tests above"
fi
