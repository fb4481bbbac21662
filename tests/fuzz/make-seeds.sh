#!/usr/bin/env bash
# Makes the seed corpora of the fuzz programs from the reference fixtures:
#   <out>/container  every source and damaged file as it is (fuzz_container)
#   <out>/decode     their BIN payloads (fuzz_decode): the 24-byte header and
#                    2-byte footer of header version 0 cut off, or the 44-byte
#                    header of version 1
# The fixtures are only read; nothing is written next to them.
# Usage: make-seeds.sh <fixtures folder> <output folder>
set -euo pipefail
fixtures=${1:?fixtures folder}
out=${2:?output folder}
mkdir -p "$out/container" "$out/decode"

n=0
while IFS= read -r -d '' file; do
    n=$((n + 1))
    name=$(printf '%03d' "$n")
    cp "$file" "$out/container/$name"
    chmod u+w "$out/container/$name"
    size=$(stat -c %s "$file")
    [ "$size" -gt 44 ] || continue
    cmp -s -n 4 <(printf QBIN) "$file" || continue
    version=$(od -An -tu4 -j4 -N4 --endian=little "$file" | tr -d ' ')
    case "$version" in
        0) tail -c +25 "$file" | head -c $((size - 26)) > "$out/decode/$name" ;;
        1) tail -c +45 "$file" > "$out/decode/$name" ;;
    esac
done < <(find "$fixtures/sources" "$fixtures/damaged" -type f \( -name '*.vsmp' -o -name '*.VSMP' \) -print0 | sort -z)
echo "seeds: $(ls "$out/container" | wc -l) containers, $(ls "$out/decode" | wc -l) payloads in $out"
