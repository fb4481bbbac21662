# bash completion for vektora-cli: its commands, each command's options, and
# the files each command takes (sample files, WAV and SFZ sources, folders).
# Installed as share/bash-completion/completions/vektora-cli, where
# bash-completion loads it the first time vektora-cli is completed.

_vektora_cli()
{
    local cur prev words cword split
    _init_completion -s || return

    local commands='convert info export-wav test import demo'
    local command='' i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            -*) ;;
            *)
                command=${words[i]}
                break
                ;;
        esac
    done

    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W '--help --version' -- "$cur"))
        else
            COMPREPLY=($(compgen -W "$commands help" -- "$cur"))
        fi
        return
    fi

    # The options that take a value (import's), then the value itself.
    if [[ $command == import ]]; then
        case $prev in
            -o | --output)
                _filedir vsmp3
                return
                ;;
            --category)
                # Category names hold blanks and slashes: each is one word,
                # quoted for the command line.
                local IFS=$'\n' category
                for category in $("${words[0]}" import --list-categories 2>/dev/null | sed -e 's/^ *//' -e 's/ *$//'); do
                    [[ ${category,,} == "${cur,,}"* ]] && COMPREPLY+=("$(printf '%q' "$category")")
                done
                return
                ;;
            --name | --root-key)
                return
                ;;
        esac
    fi
    $split && return

    local options
    case $command in
        convert) options='--keep-going --dry-run --no-verify --quiet --help' ;;
        info | test) options='--json --help' ;;
        export-wav | demo) options='--quiet --help' ;;
        import)
            options='--output --name --category --list-categories --root-key --reduce --no-verify --quiet --help'
            ;;
        *) return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi

    # The operands after the command, not counting options and their values.
    local operands=0
    for ((i = i + 1; i < cword; i++)); do
        case ${words[i]} in
            -o | --output | --name | --category | --root-key)
                [[ $command == import ]] && ((i++))
                ;;
            -*) ;;
            *) ((operands++)) ;;
        esac
    done

    case $command in
        convert) _filedir vsmp ;;
        info | test) _filedir '@(vsmp|vsmp3)' ;;
        export-wav)
            if ((operands == 0)); then
                _filedir '@(vsmp|vsmp3)'
            else
                _filedir -d
            fi
            ;;
        import) _filedir '@(wav|sfz)' ;;
        demo) _filedir -d ;;
    esac
} &&
    complete -F _vektora_cli vektora-cli
