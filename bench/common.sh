# Sourced by the whole-process benchmark scripts: the repository's build
# packages, and a Release build of the programs they run (in build/bench,
# quiet while all is well, the whole log when the build fails).
vektora_bench_repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$vektora_bench_repo/scripts/deps.sh"

# Builds the named targets; prints nothing on success.
vektora_bench_build() {
    local build="$vektora_bench_repo/build/bench"
    local log
    vektora_need_packages "${VEKTORA_BUILD_PACKAGES[@]}" >&2
    log=$(mktemp)
    if [ ! -f "$build/CMakeCache.txt" ]; then
        cmake -S "$vektora_bench_repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVEKTORA_BUILD_TESTS=OFF \
            -DVEKTORA_BUILD_BENCH=OFF -DVEKTORA_BUILD_GUI=OFF >"$log" 2>&1 \
            || { cat "$log" >&2; rm -f "$log"; return 1; }
    fi
    cmake --build "$build" -j"$(nproc)" --target "$@" >"$log" 2>&1 \
        || { cat "$log" >&2; rm -f "$log"; return 1; }
    rm -f "$log"
}

vektora_bench_program() {   # target name -> path of the built program
    case "$1" in
        vektora-cli) echo "$vektora_bench_repo/build/bench/tools/vektora-cli" ;;
        sf2-to-vsmp) echo "$vektora_bench_repo/build/bench/tools/sf2/sf2-to-vsmp" ;;
    esac
}
