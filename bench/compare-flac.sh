#!/usr/bin/env bash
# Whole-process comparison of the converter with flac on the same audio, on
# anyone's own instruments.
#
#   bench/compare-flac.sh [--runs N] DIR
#
# Copies the .vsmp files of DIR (with its sub-folders; DIR itself is not
# written) into a temporary folder and writes every stroke of every file as a
# WAV with `vektora-cli export-wav` (16-bit PCM for the legacy formats). Then,
# N times (default 5), alternating, each run timed as one process over the
# whole set:
#   convert --no-verify   vektora-cli convert --no-verify over the copies
#   convert               vektora-cli convert (with verification, the default)
#   flac -0, flac -5      flac encoding every WAV
#   flac -d               flac decoding the files of flac -5
# and prints the medians: wall time, M samples/s (all channels counted),
# CPU time, peak resident memory (/usr/bin/time; the largest of the runs),
# and the ratios of the targets, each the median of the per-run ratios.
#
# flac and GNU time are installed when missing (Debian packages flac, time).
# vektora-cli is built in build/bench (Release) unless VEKTORA_CLI names one.
# Wall times come from the monotonic clock behind /proc/uptime (10 ms steps).
set -euo pipefail
. "$(dirname "$0")/common.sh"

usage() {
    sed -n '2,22p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

runs=5
dir=""
while [ $# -gt 0 ]; do
    case "$1" in
        --runs) runs=${2:?}; shift ;;
        -h|--help) usage ;;
        -*) echo "compare-flac.sh: unknown option '$1'" >&2; usage ;;
        *) [ -z "$dir" ] || usage; dir=$1 ;;
    esac
    shift
done
[ -n "$dir" ] || usage
[ -d "$dir" ] || { echo "compare-flac.sh: '$dir' is not a folder" >&2; exit 2; }
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "compare-flac.sh: --runs needs a positive number" >&2; exit 2; }
dir=$(cd "$dir" && pwd)

vektora_need_packages flac time >&2
[ -x /usr/bin/time ] || { echo "compare-flac.sh: /usr/bin/time (GNU time) is missing" >&2; exit 1; }
cli=${VEKTORA_CLI:-}
if [ -z "$cli" ]; then
    vektora_bench_build vektora-cli
    cli=$(vektora_bench_program vektora-cli)
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/compare-flac.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src" "$work/wav" "$work/f0" "$work/f5" "$work/dec" "$work/x"

# Monotonic seconds (the wall clock may be stepped while a run goes on).
now() {
    local up rest
    if read -r up rest </proc/uptime 2>/dev/null; then
        printf '%s' "$up"
    else
        printf '%s' "$EPOCHREALTIME"
    fi
}

# The sources: copied (the results go beside the copies), and their strokes
# as WAVs, named after the file's number so that names never collide.
echo "Preparing: copying the instruments of $dir and writing their strokes as WAVs..." >&2
count=0
vsmp_bytes=0
while IFS= read -r -d '' f; do
    count=$((count + 1))
    id=$(printf '%05d' "$count")
    rel=${f#"$dir"/}
    mkdir -p "$work/src/$(dirname "$rel")"
    cp "$f" "$work/src/$rel"
    vsmp_bytes=$((vsmp_bytes + $(stat -c %s "$f")))
    "$cli" export-wav --quiet "$f" "$work/x" || { echo "compare-flac.sh: export-wav failed on $f" >&2; exit 1; }
    for w in "$work/x"/*.wav; do
        [ -e "$w" ] || continue
        mv "$w" "$work/wav/${id}_$(basename "$w")"
    done
done < <(find "$dir" -type d -name vsmp3 -prune -o -type f -iname '*.vsmp' ! -name '._*' -print0 | sort -z)
[ "$count" -gt 0 ] || { echo "compare-flac.sh: no .vsmp files in $dir" >&2; exit 1; }

: >"$work/wav.list"
: >"$work/f5.list"
while IFS= read -r -d '' name; do
    printf '%s\0' "$work/wav/$name" >>"$work/wav.list"
    printf '%s\0' "$work/f5/${name%.wav}.flac" >>"$work/f5.list"
done < <(cd "$work/wav" && find . -name '*.wav' -printf '%f\0' | sort -z)
[ -s "$work/wav.list" ] || { echo "compare-flac.sh: the instruments of $dir hold no strokes" >&2; exit 1; }
wav_bytes=$(du -cb "$work/wav" | tail -n 1 | cut -f1)

# One timed run: label, then the command. Appends "label wall user sys rssKB".
measure() {
    local label=$1
    shift
    local t0 t1 user sys rss
    t0=$(now)
    if ! /usr/bin/time -f '%U %S %M' -o "$work/time" "$@" >"$work/out" 2>"$work/err"; then
        echo "compare-flac.sh: '$label' failed:" >&2
        tail -n 20 "$work/out" "$work/err" >&2
        exit 1
    fi
    t1=$(now)
    read -r user sys rss <"$work/time"
    echo "$label $(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }') $user $sys $rss" >>"$work/results"
}

clean_results() { find "$work/src" -type d -name vsmp3 -prune -exec rm -rf {} +; }

run_variant() {
    case "$1" in
        nv) clean_results; measure nv "$cli" convert --quiet --no-verify "$work/src" ;;
        v) clean_results; measure v "$cli" convert --quiet "$work/src" ;;
        f0) rm -f "$work/f0"/*; measure f0 xargs -0 -a "$work/wav.list" flac -0 --silent --force --output-prefix="$work/f0/" ;;
        f5) rm -f "$work/f5"/*; measure f5 xargs -0 -a "$work/wav.list" flac -5 --silent --force --output-prefix="$work/f5/" ;;
        fd) rm -f "$work/dec"/*; measure fd xargs -0 -a "$work/f5.list" flac -d --silent --force --output-prefix="$work/dec/" ;;
    esac
}

read -r load _ </proc/loadavg || load="?"
variants=(nv v f0 f5 fd)
: >"$work/results"
for ((r = 0; r < runs; ++r)); do
    echo "Run $((r + 1)) of $runs..." >&2
    # Alternating, and each run starts with another variant, so that a slow
    # spell of a shared machine falls on all of them alike.
    for ((k = 0; k < ${#variants[@]}; ++k)); do
        run_variant "${variants[$(((r + k) % ${#variants[@]}))]}"
    done
done

# Samples: every channel of every stroke, per file (the WAV names begin with
# the file's number), from the encoded flac files' stream information.
find "$work/f0" -name '*.flac' -print0 \
    | xargs -0 metaflac --show-total-samples --show-channels >"$work/meta"
# metaflac prints "PATH:VALUE", the total samples (per channel) and then the
# channel count of each file.
read -r total largest < <(awk '
    { i = match($0, /:[^:]*$/); key = substr($0, 1, i - 1); value = substr($0, i + 1) + 0 }
    { n = split(key, p, "/"); id = substr(p[n], 1, 5) }
    key != last { frames = value; last = key; next }
    { s = frames * value; per[id] += s; all += s; last = "" }
    END { m = 0; for (i in per) if (per[i] > m) m = per[i]; printf "%d %d\n", all, m }' "$work/meta")

cpu_model=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo 2>/dev/null || true)
flac_version=$(flac --version | head -n 1)
cli_version=$("$cli" --version)

awk -v runs="$runs" -v total="$total" -v largest="$largest" -v files="$count" -v dir="$dir" \
    -v vsmp="$vsmp_bytes" -v wav="$wav_bytes" -v cpus="$(nproc)" -v cpu="$cpu_model" -v loadavg="$load" \
    -v flacv="$flac_version" -v cliv="$cli_version" '
function median(list, n,    i, j, t, a) {
    n = split(list, a, " ")
    for (i = 2; i <= n; ++i) { t = a[i]; for (j = i - 1; j >= 1 && a[j] + 0 > t + 0; --j) a[j + 1] = a[j]; a[j + 1] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
}
{
    seen[$1]++
    r = seen[$1]
    wall[$1, r] = $2
    walls[$1] = walls[$1] " " $2
    cpus_[$1] = cpus_[$1] " " ($3 + $4)
    if ($5 > rss[$1]) rss[$1] = $5
}
END {
    name["nv"] = "convert --no-verify"; name["v"] = "convert"; name["f0"] = "flac -0"
    name["f5"] = "flac -5"; name["fd"] = "flac -d (of -5)"
    printf "Instruments: %d files, %.1f MB of .vsmp, in %s\n", files, vsmp / 1e6, dir
    printf "Audio: %.2f M samples (all channels; %.1f MB as WAV); largest file %.2f M samples = %.1f MB as 32-bit PCM\n",
        total / 1e6, wav / 1e6, largest / 1e6, largest * 4 / 1e6
    printf "Machine: %d CPUs (%s), load average %s at the start; %s; %s\n", cpus, cpu, loadavg, cliv, flacv
    printf "%d alternating runs; medians (peak memory: the largest of the runs)\n\n", runs
    printf "%-22s %8s %13s %8s %13s %10s\n", "", "wall s", "M samples/s", "CPU s", "peak RSS MB", "ms/file"
    split("nv v f0 f5 fd", order, " ")
    for (i = 1; i <= 5; ++i) {
        k = order[i]
        w = median(walls[k])
        printf "%-22s %8.2f %13.1f %8.2f %13.1f %10.1f\n", name[k], w, total / w / 1e6, median(cpus_[k]),
            rss[k] / 1024, w * 1000 / files
    }
    for (r = 1; r <= runs; ++r) {
        a = a " " wall["nv", r] / wall["f0", r]
        b = b " " wall["v", r] / wall["nv", r]
        c = c " " wall["v", r] / wall["f0", r]
        d = d " " wall["fd", r] / wall["nv", r]
    }
    printf "\nRatios (median of the per-run ratios of wall times):\n"
    printf "  convert --no-verify / flac -0    %6.2f   (target: at most 0.5)\n", median(a)
    printf "  convert / convert --no-verify    %6.2f   (target: at most 1.3)\n", median(b)
    printf "  convert / flac -0                %6.2f\n", median(c)
    printf "  flac -d / convert --no-verify    %6.2f\n", median(d)
    pcm = largest * 4 / 1024
    printf "Peak resident memory / 32-bit PCM of the largest file:\n"
    printf "  convert --no-verify              %6.2f   (target: at most 3)\n", rss["nv"] / pcm
    printf "  convert                          %6.2f   (target: at most 3)\n", rss["v"] / pcm
}' "$work/results"
