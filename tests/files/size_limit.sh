#!/usr/bin/env bash
# The real window under a file size limit (`ulimit -f`, what a quota does), SIGXFSZ at its
# default: "mentés txtbe" of more than the limit reports "Nem sikerült a filét menteni", leaves
# no file, and the window goes on and ends through "Kilepes" with 0.
#   size_limit.sh SKALMO_PRJ RUN_DIR [FAILURE_SCREENSHOT.png]
set -uo pipefail
# shellcheck source=../support/xvfb-window.sh
source "$(dirname "$0")/../support/xvfb-window.sh"
xw_init size_limit "${3:-}"
prj=$1 run_dir=$2
xw_start_xvfb

# 300 characters: their binary code, 2 400 digits, is more than the limit of 1 024 bytes.
head -c 300 /dev/zero | tr '\0' 'a' >"$tmp/in.txt"
# shellcheck disable=SC2016 # expanded by the inner shell
xw_start_window /bin/bash "$run_dir" -c 'trap - XFSZ; ulimit -f 1 && exec "$0" "$@"' "$prj" "$tmp/in.txt"

xdotool mousemove --window "$wid" 97 190 click 1 # "bináris"
sleep 0.3
xw_error_box_open && fail "an error box is open after encoding"
xdotool mousemove --window "$wid" 612 380 click 1 # "mentés txtbe"
dialog=$(timeout 10 xdotool search --sync --onlyvisible --limit 1 --name '^Megnyitás$') ||
    fail "no file dialog after the click on mentés txtbe"
sleep 0.5
xdotool windowfocus --sync "$dialog"
xdotool type --delay 5 "$tmp/out.txt"
for _ in 1 2 3; do
    sleep 0.3
    xdotool key Return
    for _ in $(seq 30); do
        xw_error_box_open && break 2
        kill -0 "$app_pid" 2>/dev/null || break 2
        sleep 0.1
    done
done
kill -0 "$app_pid" 2>/dev/null || { wait "$app_pid"; fail "the window died while saving (status $?)"; }
xw_error_box_open || fail "no message after the save past the size limit"
[ -e "$tmp/out.txt" ] && fail "a file was left: $(stat -c %s "$tmp/out.txt") bytes"
xdotool key Return # closes the message
sleep 0.3
xw_quit_through_kilepes
echo "size_limit: the save past the limit failed with a message, no file left, the window went on"
