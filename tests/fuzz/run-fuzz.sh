#!/usr/bin/env bash
# Builds the fuzz programs (clang, AddressSanitizer, UndefinedBehaviorSanitizer)
# and the seed generator, makes the seed corpora (from the reference fixtures
# when they are there, and generated), replays the saved findings of
# tests/data/fuzz-regressions through every program, and runs each program in
# turn, one process on one core, over its corpus, its seeds and the saved
# findings.
#
# Corpora grow in <build>/corpus/<name> (kept between runs), findings land in
# <build>/artifacts/<name>/, logs in <build>/logs/<name>.log; the last lines
# are a table per program: seconds, executions, libFuzzer's coverage (cov:,
# ft:) at the end, and the findings. The status is 1 when a program found
# something (its input is in the artifacts folder: fix the fault, then keep
# the input in tests/data/fuzz-regressions under a name that says what it hit).
#
# Usage: tests/fuzz/run-fuzz.sh [seconds per program, default 900] [program...]
# Environment: VEKTORA_FUZZ_BUILD   build folder (default build/fuzz)
#              VEKTORA_FUZZ_FRESH=1 start from the seeds alone, in a temporary
#                                   corpus (the test run does this)
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-900}
shift || true
all=(fuzz_decode fuzz_container fuzz_vsp fuzz_sections fuzz_zones fuzz_roundtrip)
programs=("$@")
[ ${#programs[@]} -gt 0 ] || programs=("${all[@]}")
fixtures=${VEKTORA_FIXTURES_DIR:-../shared/fixtures}
build=${VEKTORA_FUZZ_BUILD:-build/fuzz}
regressions=tests/data/fuzz-regressions

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DVEKTORA_FUZZ=ON \
    -DVEKTORA_SANITIZE=address,undefined -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVEKTORA_BUILD_TESTS=OFF -DVEKTORA_BUILD_BENCH=OFF -DVEKTORA_BUILD_GUI=OFF >/dev/null
cmake --build "$build" -j2 --target "${programs[@]}" fuzz_make_seeds

seeds=$build/seeds
rm -rf "$seeds"
tests/fuzz/make-seeds.sh "$fixtures" "$seeds" "$build/tests/fuzz/fuzz_make_seeds"
mkdir -p "$build/logs"

# The saved findings first: each program of this run (the only ones built)
# runs them once, without fuzzing.
replays=$(printf '|%s' "${programs[@]#fuzz_}")
(cd "$build" && ctest --output-on-failure -j2 -R "^fuzz_replay_(${replays#|})\$")

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
fresh=""
if [ "${VEKTORA_FUZZ_FRESH:-}" = 1 ]; then
    fresh=$(mktemp -d)
    trap 'rm -rf "$fresh"' EXIT
fi

dictionary() {   # program name -> its dictionary option, if it has one
    case "$1" in
        decode | sections | roundtrip) echo "-dict=tests/fuzz/decode.dict" ;;
        container | vsp) echo "-dict=tests/fuzz/container.dict" ;;
    esac
}

summary=()
status=0
for program in "${programs[@]}"; do
    name=${program#fuzz_}
    corpus=$build/corpus/$name
    [ -z "$fresh" ] || corpus=$fresh/$name
    artifacts=$build/artifacts/$name
    mkdir -p "$corpus" "$artifacts"
    before=$(ls "$artifacts" | wc -l)
    log=$build/logs/$name.log
    echo "== $program for $seconds s"
    # shellcheck disable=SC2046
    "$build/tests/fuzz/$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len=1048576 -use_value_profile=1 $(dictionary "$name") -print_final_stats=1 \
        -artifact_prefix="$artifacts/" "$corpus" "$seeds/$name" "$regressions" >"$log" 2>&1 || true
    grep -E "^(==[0-9]+==ERROR|SUMMARY|fuzz harness)|Timeout|out-of-memory|Done [0-9]+ runs" "$log" || true
    found=$(($(ls "$artifacts" | wc -l) - before))
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    coverage=$(grep -oE "cov: [0-9]+ ft: [0-9]+" "$log" | tail -1)
    summary+=("$(printf '%-10s %6s s %10s runs  %-22s %s finding(s)' "$name" "$seconds" "${executions:-?}" \
        "${coverage:-cov: ? ft: ?}" "$found")")
    if [ "$found" -gt 0 ] || ! grep -qE "Done [0-9]+ runs" "$log"; then
        echo "$program found something: see $log and $artifacts" >&2
        status=1
    fi
done
printf '%s\n' "${summary[@]}"
exit "$status"
