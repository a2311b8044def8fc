#!/usr/bin/env bash
# completion.sh SCRIPT WORK_DIR
# Asks the bash completion of skalmo for a table of command lines and checks its answers.
set -uo pipefail
script=$(realpath "$1")
work=$2
rm -rf "$work" && mkdir -p "$work/folder" && cd "$work" && touch text.txt
# shellcheck disable=SC1090
source "$script"

status=0
# expect "command line, the cursor at its end" "the offers, sorted, one blank apart"
expect() {
    local line=$1 want=$2
    read -r -a COMP_WORDS <<<"$line"
    [[ $line == *' ' ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _skalmo 2>/dev/null
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | grep . | sort | tr '\n' ' ')
    got=${got% }
    if [ "$got" != "$want" ]; then
        printf 'completion of "%s": offered "%s", expected "%s"\n' "$line" "$got" "$want" >&2
        status=1
    fi
}

expect "skalmo " "crack decode detect encode key"
expect "skalmo e" "encode"
expect "skalmo encode " "binary keypad shift"
expect "skalmo decode --key 12 k" "keypad"
expect "skalmo key " "set"
expect "skalmo key set " ""
expect "skalmo encode binary --l" "--lines"
expect "skalmo encode binary -" "--cp1250 --help --key --lines --strict --version --wrap= -w"
expect "skalmo decode keypad -" "--cp1250 --help --ignore-space --key --lines --strict --version -i"
expect "skalmo encode shift --key " ""
expect "skalmo encode binary te" "text.txt"
expect "skalmo decode binary -i fo" "folder"
expect "skalmo encode binary text.txt " ""
expect "skalmo crack " "shift"
expect "skalmo crack shift --cp1250 te" "text.txt"
expect "skalmo detect fo" "folder"
expect "skalmo detect -" "--cp1250 --help --version"
expect "skalmo detect text.txt " ""
expect "skalmo crack shift text.txt " ""
complete -p skalmo >/dev/null || { echo "no completion registered for skalmo" >&2; status=1; }
exit $status
