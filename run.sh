#!/usr/bin/env bash
# Builds the Release programs when out of date, then runs vektora-cli.
#   ./run.sh ARGS...   runs vektora-cli with the arguments (./run.sh --help)
#   ./run.sh bench     runs the codec benchmarks (bench/README.md)
#   ./run.sh           with a display: starts the window program; without one:
#                      writes the demo instruments into a temporary folder,
#                      converts them and describes one result
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
vektora_need_packages "${VEKTORA_BUILD_PACKAGES[@]}"

build=build/release
log=$(mktemp)
# Quiet while all is well; the whole log when the build fails.
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVEKTORA_BUILD_TESTS=OFF >"$log" 2>&1 \
        || { cat "$log" >&2; rm -f "$log"; exit 1; }
fi
cmake --build "$build" -j"$(nproc)" >"$log" 2>&1 || { cat "$log" >&2; rm -f "$log"; exit 1; }
rm -f "$log"

cli="$build/tools/vektora-cli"
if [ "${1:-}" = bench ]; then
    shift
    exec "$build/bench/bench_codec" "$@"
fi
if [ $# -gt 0 ]; then
    exec "$cli" "$@"
fi

# With a display: the window program (when the build has it).
if { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; } && [ -x "$build/app/vektora" ]; then
    exec "$build/app/vektora"
fi

# Otherwise the converter's main job on the demo set.
demo=$(mktemp -d "${TMPDIR:-/tmp}/vektora-demo.XXXXXX")
echo "== Demo instruments (formats 1 and 2) in $demo"
"$cli" demo "$demo"
echo
echo "== Converting $demo"
"$cli" convert "$demo"
echo
result=$(find "$demo/vsmp3" -name '*Strings*.vsmp3' | head -n 1)
[ -n "$result" ] || result=$(find "$demo/vsmp3" -name '*.vsmp3' | sort | head -n 1)
echo "== One result"
"$cli" info "$result"
echo
echo "Try: ./run.sh info FILE, ./run.sh export-wav FILE DIR, ./run.sh convert DIR (./run.sh --help)."
