#!/usr/bin/env bash
# The installed bash completion of vektora-cli, loaded the way an interactive
# bash loads it: bash-completion's loader finds it by the command's name in
# PREFIX/share/bash-completion/completions. Completes commands, each
# command's options (the same as its --help lists) and its file arguments in
# a folder of sample, sound and other files.
#   check_completion.sh PREFIX WORK_DIR
set -euo pipefail
prefix=$1 work=$2

fail() { echo "FAILED: completion: $*" >&2; exit 1; }

folder=$work/completion
rm -rf "$folder"
mkdir -p "$folder/lib/sub"
touch "$folder"/lib/{a.vsmp,B.VSMP,c.vsmp3,d.wav,e.sfz,f.txt}

# Runs a bash with bash-completion loaded, completes each line of standard
# input (its words; the last one, possibly empty, is completed) and prints the
# completions of each line sorted on one line.
complete_lines() {
    XDG_DATA_DIRS=$prefix/share PATH=$prefix/bin:$PATH HOME=$folder \
        bash --norc --noprofile -c '
        . /usr/share/bash-completion/bash_completion
        cd "$1/lib"
        while IFS= read -r line; do
            eval "COMP_WORDS=($line)"
            [[ $line == *" " ]] && COMP_WORDS+=("")
            COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
            COMP_LINE=$line
            COMP_POINT=${#line}
            COMPREPLY=()
            complete -p vektora-cli &>/dev/null || _completion_loader vektora-cli
            function=$(complete -p vektora-cli 2>/dev/null | sed -n "s/.* -F \([^ ]*\) .*/\1/p")
            [ -n "$function" ] || { echo "no completion for vektora-cli"; exit 1; }
            "$function" vektora-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
            printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort | tr "\n" " " | sed "s/ $//"
            echo
        done' bash "$folder"
}

# Each line the command line typed so far, then what it completes to.
cases=(
    'vektora-cli '                           'convert demo export-wav help import info test'
    'vektora-cli ex'                         'export-wav'
    'vektora-cli -'                          '--help --version'
    'vektora-cli convert '                   'B.VSMP a.vsmp sub'
    'vektora-cli convert --quiet '           'B.VSMP a.vsmp sub'
    'vektora-cli info '                      'B.VSMP a.vsmp c.vsmp3 sub'
    'vektora-cli test '                      'B.VSMP a.vsmp c.vsmp3 sub'
    'vektora-cli export-wav '                'B.VSMP a.vsmp c.vsmp3 sub'
    'vektora-cli export-wav a.vsmp '         'sub'
    'vektora-cli import '                    'd.wav e.sfz sub'
    'vektora-cli import d.wav -o '           'c.vsmp3 sub'
    'vektora-cli import d.wav --output='     'c.vsmp3 sub'
    'vektora-cli import --category Str'      'Strings\ Analog Strings\ Ensemble Strings\ Solo'
    'vektora-cli import --category=wind/b'   'Wind/Brass\ Ens Wind/Brass\ Solo'
    'vektora-cli import --root-key '         ''
    'vektora-cli import -o x.vsmp3 '         'd.wav e.sfz sub'
    'vektora-cli demo '                      'sub'
)
# Each command's options, as its --help lists them.
commands=$("$prefix/bin/vektora-cli" --help | sed -n '/^Commands:/,/^$/s/^  \([a-z-]*\) .*/\1/p')
[ -n "$commands" ] || fail "vektora-cli --help lists no commands"
for command in $commands; do
    options=$("$prefix/bin/vektora-cli" "$command" --help | sed -n '/^Options:/,/^$/p' |
        grep -o -- '--[a-z][a-z-]*' | LC_ALL=C sort -u | tr '\n' ' ' | sed 's/ $//')
    cases+=("vektora-cli $command --" "$options")
done

input=$(for ((i = 0; i < ${#cases[@]}; i += 2)); do printf '%s\n' "${cases[i]}"; done)
mapfile -t got < <(complete_lines <<<"$input")
for ((i = 0; i < ${#cases[@]}; i += 2)); do
    want=${cases[i + 1]}
    have=${got[i / 2]-}
    [ "$have" = "$want" ] || fail "'${cases[i]}' completes to '$have', not '$want'"
done
echo "completion: $((${#cases[@]} / 2)) command lines complete as expected"
