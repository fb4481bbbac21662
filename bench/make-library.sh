#!/usr/bin/env bash
# Writes a folder of instruments to measure the converter on.
#
#   bench/make-library.sh OUT [--instruments N] [--max-samples M]
#       legacy instruments (.vsmp, formats 1 and 2 alternately) made from the
#       General MIDI bank of Debian's fluid-soundfont-gm (installed when
#       missing) by tools/sf2/sf2-to-vsmp: real recorded strokes, mono and
#       stereo, looped and one-shot. Default: 48 instruments spread over the
#       bank, about 29 million samples (26 MB of .vsmp).
#   bench/make-library.sh --small OUT [--copies K]
#       K copies (default 75) of the demo set of `vektora-cli demo`: 300 small
#       instruments, where the cost per file shows.
#
# OUT is created when missing; files of the same names are replaced.
set -euo pipefail
. "$(dirname "$0")/common.sh"

usage() {
    sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

small=0
out=""
instruments=48
max_samples=""
copies=75
while [ $# -gt 0 ]; do
    case "$1" in
        --small) small=1 ;;
        --instruments) instruments=${2:?}; shift ;;
        --max-samples) max_samples=${2:?}; shift ;;
        --copies) copies=${2:?}; shift ;;
        -h|--help) usage ;;
        -*) echo "make-library.sh: unknown option '$1'" >&2; usage ;;
        *) [ -z "$out" ] || usage; out=$1 ;;
    esac
    shift
done
[ -n "$out" ] || usage
mkdir -p "$out"

if [ "$small" = 1 ]; then
    vektora_bench_build vektora-cli
    cli=$(vektora_bench_program vektora-cli)
    demo=$(mktemp -d)
    trap 'rm -rf "$demo"' EXIT
    "$cli" demo --quiet "$demo"
    for ((k = 1; k <= copies; ++k)); do
        for f in "$demo"/*.vsmp; do
            name=$(basename "$f")
            # The copy number goes into the first name part, so that every
            # copy keeps the name parts and version of its file name.
            cp "$f" "$out/$(printf 'C%03d' "$k")${name}"
        done
    done
    echo "$(find "$out" -maxdepth 1 -name '*.vsmp' | wc -l) instruments in $out"
    exit 0
fi

vektora_need_packages fluid-soundfont-gm
bank=/usr/share/sounds/sf2/FluidR3_GM.sf2
[ -f "$bank" ] || { echo "make-library.sh: $bank is missing after installing fluid-soundfont-gm" >&2; exit 1; }
vektora_bench_build sf2-to-vsmp
args=(--instruments "$instruments")
[ -n "$max_samples" ] && args+=(--max-samples "$max_samples")
"$(vektora_bench_program sf2-to-vsmp)" "${args[@]}" "$bank" "$out" | tail -n 1
echo "$(du -sh "$out" | cut -f1) in $out"
