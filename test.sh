#!/usr/bin/env bash
# Builds everything and runs the whole test suite twice: once in a Release
# build (with the window program: its tests run on Xvfb servers of their own,
# and the installation and Debian package are checked), once under
# AddressSanitizer and UndefinedBehaviorSanitizer (without the window program,
# whose widget library is not built for the sanitizers); then the worker-thread
# and pipeline tests under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
vektora_need_packages "${VEKTORA_BUILD_PACKAGES[@]}" "${VEKTORA_TEST_PACKAGES[@]}"

jobs=$(nproc)

run_suite() {   # build folder, then cmake options
    local build=$1
    shift
    cmake -S . -B "$build" "$@" >/dev/null
    cmake --build "$build" -j"$jobs"
    (cd "$build" && ctest --output-on-failure -j"$jobs")
}

echo "== Release build"
run_suite build/test-release -DCMAKE_BUILD_TYPE=Release -DVEKTORA_BUILD_BENCH=OFF -DVEKTORA_BUILD_GUI=ON

echo "== AddressSanitizer and UndefinedBehaviorSanitizer build"
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
run_suite build/test-asan -DCMAKE_BUILD_TYPE=Debug -DVEKTORA_SANITIZE=address,undefined \
    -DVEKTORA_BUILD_BENCH=OFF -DVEKTORA_BUILD_GUI=OFF

echo "== ThreadSanitizer build of the worker-thread and pipeline tests"
cmake -S . -B build/test-tsan -DCMAKE_BUILD_TYPE=Debug -DVEKTORA_SANITIZE=thread \
    -DVEKTORA_BUILD_BENCH=OFF -DVEKTORA_BUILD_GUI=OFF >/dev/null
cmake --build build/test-tsan -j"$jobs" --target test_thread test_pipeline
# Only documented false positives of the widget library are suppressed.
export TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp halt_on_error=1"
build/test-tsan/tests/test_thread
build/test-tsan/tests/test_pipeline
