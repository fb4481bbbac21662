#!/usr/bin/env bash
# Makes the seed corpora of the fuzz programs, one folder per program:
#   <out>/container  every source and damaged file of the reference fixtures as
#                    it is, and a few VSP packs (fuzz_container)
#   <out>/decode     their BIN payloads (fuzz_decode): the 24-byte header and
#                    2-byte footer of header version 0 cut off, or the 44-byte
#                    header of version 1
#   <out>/roundtrip  the same payloads (fuzz_roundtrip takes those of formats 1
#                    and 2)
#   <out>/vsp        the VSP packs, plain and inside BIN containers (fuzz_vsp)
#   <out>/sections, <out>/zones   only generated
# With the generator program (fuzz_make_seeds, built beside the fuzz programs)
# every folder also gets generated seeds: small instruments of each format, a
# format-1 instrument of 300 strokes, a format-2 one of 2500 tiny strokes, the
# inputs of every section reader and programs for the zone resolver. A missing
# fixtures folder leaves only the generated seeds and the packs.
# The fixtures are only read; nothing is written next to them.
# Usage: make-seeds.sh <fixtures folder> <output folder> [generator program]
set -euo pipefail
fixtures=${1:?fixtures folder}
out=${2:?output folder}
generator=${3:-}
mkdir -p "$out/container" "$out/decode" "$out/roundtrip" "$out/vsp" "$out/sections" "$out/zones"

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
done < <([ -d "$fixtures/sources" ] &&
    find "$fixtures/sources" "$fixtures/damaged" -type f \( -name '*.vsmp' -o -name '*.VSMP' \) -print0 | sort -z)
cp "$out/decode/." "$out/roundtrip/" -r
# No fixture is a VSP pack: a few packs built from the layout (pack header
# "QVSP", version word, byte sum from offset 22; map header with map type,
# main type, minor version and entry), plain and as the payload of BIN
# containers of type "vsp" and "vpno" (their footer is left zero: the harness
# also runs every BIN file with repaired check values), so that the fuzzer
# reaches the pack reader.
raw() { printf "$(printf '\\x%02x' "$@")"; }   # byte values -> bytes
be16() { raw $((($1 >> 8) & 255)) $(($1 & 255)); }
be32() { raw $((($1 >> 24) & 255)) $((($1 >> 16) & 255)) $((($1 >> 8) & 255)) $(($1 & 255)); }
le16() { raw $(($1 & 255)) $((($1 >> 8) & 255)); }
le32() { raw $(($1 & 255)) $((($1 >> 8) & 255)) $((($1 >> 16) & 255)) $((($1 >> 24) & 255)); }
make_pack() {   # file, version word, map type, extra payload bytes
    local body sum
    body=$(mktemp)
    { be16 "$3"; raw 5 0 2; head -c 97 /dev/zero; raw 3; head -c "$4" /dev/zero | tr '\0' 'U'; } > "$body"
    sum=$(od -An -v -tu1 "$body" | awk '{for (i = 1; i <= NF; i++) s += $i} END {print s % 4294967296}')
    { printf QVSP; be16 "$2"; be32 "$sum"; head -c 12 /dev/zero; cat "$body"; } > "$1"
    rm -f "$body"
}
make_bin() {   # file, type (4 byte values), pack file
    { printf QBIN; le32 0; raw $2; le16 7; le16 3; le32 4294967295; le32 450; cat "$3"; le16 0; } > "$1"
}
make_pack "$out/container/pack-450" 0x450 0x450 40
make_pack "$out/container/pack-440" 0x440 0x440 300
make_pack "$out/container/pack-425" 0x425 0x407 0
make_bin "$out/container/bin-vsp-450" "118 115 112 0" "$out/container/pack-450"
make_bin "$out/container/bin-vpno-440" "118 112 110 111" "$out/container/pack-440"
cp "$out"/container/pack-* "$out"/container/bin-v* "$out/vsp/"

[ -z "$generator" ] || "$generator" "$out"

for folder in "$out"/*/; do
    printf '%s %s  ' "$(basename "$folder")" "$(ls "$folder" | wc -l)"
done
echo "seeds in $out"
