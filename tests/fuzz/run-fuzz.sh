#!/usr/bin/env bash
# Builds the fuzz programs (clang, AddressSanitizer, UndefinedBehaviorSanitizer)
# in build/fuzz, makes the seed corpora from the reference fixtures, and runs
# each program in turn on one core. Corpora grow in build/fuzz/corpus/<name>,
# findings land in build/fuzz/artifacts/<name>/, logs in build/fuzz/logs/.
# Usage: tests/fuzz/run-fuzz.sh [seconds per program, default 900] [program...]
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-900}
shift || true
programs=("$@")
[ ${#programs[@]} -gt 0 ] || programs=(fuzz_decode fuzz_container)
fixtures=${VEKTORA_FIXTURES_DIR:-../shared/fixtures}
build=build/fuzz

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DVEKTORA_FUZZ=ON \
    -DVEKTORA_SANITIZE=address,undefined -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVEKTORA_BUILD_TESTS=OFF -DVEKTORA_BUILD_BENCH=OFF -DVEKTORA_BUILD_GUI=OFF >/dev/null
cmake --build "$build" -j2 --target "${programs[@]}"

seeds=$build/seeds
if [ -d "$fixtures/sources" ]; then
    rm -rf "$seeds"
    tests/fuzz/make-seeds.sh "$fixtures" "$seeds"
fi
mkdir -p "$seeds/container" "$seeds/decode" "$build/logs"

for program in "${programs[@]}"; do
    name=${program#fuzz_}
    mkdir -p "$build/corpus/$name" "$build/artifacts/$name"
    echo "== $program for $seconds s"
    "$build/tests/fuzz/$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len=200000 -use_value_profile=1 -dict="tests/fuzz/$name.dict" -print_final_stats=1 \
        -artifact_prefix="$build/artifacts/$name/" \
        "$build/corpus/$name" "$seeds/$name" 2>&1 | tee "$build/logs/$name.log" | grep -E "Done|ERROR|crash|Timeout|out-of-memory" || true
done
