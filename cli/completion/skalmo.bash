# shellcheck shell=bash
# Bash completion for skalmo: the commands, the codes, the options, and file names.
_skalmo() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    case $prev in
    --key | -w | --wrap)
        return # a value of one's own
        ;;
    esac

    # The words before this one that are not options, nor the values of options.
    local words=() i=1 word
    while [ $i -lt "$COMP_CWORD" ]; do
        word=${COMP_WORDS[i]}
        case $word in
        --key | -w | --wrap) i=$((i + 1)) ;;
        -?*) ;;
        *) words+=("$word") ;;
        esac
        i=$((i + 1))
    done

    if [[ $cur == -* ]]; then
        local options="--key --cp1250 --lines --strict --help --version"
        case ${words[0]-} in
        encode) options+=" -w --wrap=" ;;
        decode) options+=" -i --ignore-space" ;;
        key) options="--key --help" ;;
        crack | detect) options="--cp1250 --help --version" ;;
        esac
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
        [[ ${COMPREPLY[0]-} == *= ]] && compopt -o nospace 2>/dev/null
        return
    fi

    case ${#words[@]} in
    0) mapfile -t COMPREPLY < <(compgen -W "encode decode crack detect key" -- "$cur") ;;
    1)
        case ${words[0]} in
        encode | decode) mapfile -t COMPREPLY < <(compgen -W "binary shift keypad" -- "$cur") ;;
        crack) mapfile -t COMPREPLY < <(compgen -W "shift" -- "$cur") ;;
        key) mapfile -t COMPREPLY < <(compgen -W "set" -- "$cur") ;;
        detect) _skalmo_files ;;
        esac
        ;;
    2)
        case ${words[0]} in
        encode | decode | crack) _skalmo_files ;;
        esac
        ;;
    esac
}

_skalmo_files() {
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}
complete -F _skalmo skalmo
