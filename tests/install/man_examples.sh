#!/usr/bin/env bash
# man_examples.sh PAGE BIN_DIR WORK_DIR
# Runs the examples of a manual page against the built tool, so that the page cannot drift
# from the program. Between .EX and .EE every "$ " line is a command run by bash in WORK_DIR;
# the lines up to the next command are what it prints, standard output and error together.
set -euo pipefail
page=$(realpath "$1")
bin=$(realpath "$2")
work=$3
rm -rf "$work"
mkdir -p "$work"
cd "$work"
export PATH="$bin:$PATH"

commands=()
outputs=()
in_example=0
while IFS= read -r line; do
    case "$line" in
    .EX) in_example=1; continue ;;
    .EE) in_example=0; continue ;;
    esac
    [ $in_example -eq 1 ] || continue
    line=${line//\\-/-}
    line=${line//\\(aq/\'}
    line=${line//\\e/\\}
    if [[ $line == '$ '* ]]; then
        commands+=("${line#\$ }")
        outputs+=("")
    elif [ ${#commands[@]} -gt 0 ]; then
        outputs[-1]+="$line"$'\n'
    fi
done <"$page"
if [ ${#commands[@]} -eq 0 ]; then
    echo "no examples found in $page" >&2
    exit 1
fi

status=0
for i in "${!commands[@]}"; do
    got=$(bash -c "${commands[$i]}" 2>&1; echo .)
    got=${got%.}
    if [ "$got" != "${outputs[$i]}" ]; then
        printf 'example: %s\n--- the page says:\n%s--- the program printed:\n%s---\n' \
            "${commands[$i]}" "${outputs[$i]}" "$got" >&2
        status=1
    fi
done
exit $status
