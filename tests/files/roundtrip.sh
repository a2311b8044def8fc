#!/usr/bin/env bash
# One round trip through the real window and the real file dialog under Xvfb: "Megnyit" loads
# a file of binary code broken by lone CRs, "dekódolás" and "bináris" decode it, "mentés
# txtbe" saves the result under a name typed without an extension, and the saved bytes must
# be the decoded text with its LF written as CR LF, in "<name>.txt". With "argument" the file
# is named on the command line instead, as a file manager's "Open with" does, and no dialog
# loads it.
#   roundtrip.sh SKALMO_PRJ RUN_DIR [FAILURE_SCREENSHOT.png] [argument]
set -uo pipefail
# shellcheck source=../support/xvfb-window.sh
source "$(dirname "$0")/../support/xvfb-window.sh"
xw_init roundtrip "${3:-}"
prj=$1 run_dir=$2 mode=${4:-dialog}
xw_start_xvfb

# "a", LF, "b", "ő" in binary code; the CRs are dropped on loading.
printf '01100001\r00001010\r01100010\r11110101\r' >"$tmp/in.txt"
printf 'a\r\nb\365' >"$tmp/expected"

if [ "$mode" = argument ]; then
    xw_start_window "$prj" "$run_dir" "$tmp/in.txt"
else
    xw_start_window "$prj" "$run_dir"
fi

# Clicks at window position x y, then answers the file dialog that opens with `name`.
choose_file() {
    local x=$1 y=$2 name=$3 dialog
    xdotool mousemove --window "$wid" "$x" "$y" click 1
    dialog=$(timeout 10 xdotool search --sync --onlyvisible --limit 1 --name '^Megnyitás$') ||
        fail "no file dialog after the click at $x,$y"
    sleep 0.5 # until the name field has the focus inside the dialog
    xdotool windowfocus --sync "$dialog"
    xdotool type --delay 5 "$name"
    # A Return may only close the name field's completion list: press it again while the
    # dialog stays open.
    for _ in 1 2 3; do
        sleep 0.3
        xdotool key Return
        for _ in $(seq 30); do
            xdotool search --onlyvisible --name '^Megnyitás$' >/dev/null 2>&1 || return 0
            sleep 0.1
        done
    done
    fail "the file dialog did not close for $name"
}

# The controls lie below the menu bar, whose height is that of its font.
[ "$mode" = argument ] || choose_file 32 9 "$tmp/in.txt" # "Megnyit"
sleep 0.3
xw_error_box_open && fail "an error box is open after loading"
xdotool mousemove --window "$wid" 132 266 click 1 # "dekódolás"
sleep 0.2
xdotool mousemove --window "$wid" 97 190 click 1 # "bináris"
sleep 0.3
xw_error_box_open && fail "an error box is open after decoding"
choose_file 612 380 "$tmp/out"            # "mentés txtbe", no extension typed
# The file may show up before its bytes do: wait for the whole of them.
for _ in $(seq 100); do
    cmp -s "$tmp/expected" "$tmp/out.txt" 2>/dev/null && break
    sleep 0.1
done
xw_error_box_open && fail "an error box is open after saving"
[ -e "$tmp/out" ] && fail "saved without the default extension"
[ -e "$tmp/out.txt" ] || fail "nothing saved to out.txt"
cmp -s "$tmp/expected" "$tmp/out.txt" ||
    fail "saved bytes $(od -An -tx1 "$tmp/out.txt"), expected $(od -An -tx1 "$tmp/expected")"

xw_quit_through_kilepes
echo "roundtrip ($mode): loaded, decoded and saved $(od -An -tx1 "$tmp/out.txt") through the file dialog"
