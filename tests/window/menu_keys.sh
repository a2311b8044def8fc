#!/usr/bin/env bash
# The menu bar from the keyboard, in the real window under Xvfb: F10 and Enter open
# "Megnyit"'s dialog; a lone Alt reaches the bar and Escape goes back to the input box, which
# then takes typing again; Alt, Left (round the end to "Kilepes") and Enter end the program,
# which must exit with code 0.
#   menu_keys.sh SKALMO_PRJ RUN_DIR [SCREENSHOT.png]
set -uo pipefail
# shellcheck source=../support/xvfb-window.sh
source "$(dirname "$0")/../support/xvfb-window.sh"
xw_init menu_keys
prj=$1 run_dir=$2 shot=${3:-}
xw_start_xvfb
xw_start_window "$prj" "$run_dir"
# Xvfb has no window manager to give the window the keyboard.
xdotool windowfocus --sync "$wid"

# The darkest pixel inside the input box (0 black, 1 white), where its first lines are: the box
# lies 32 pixels from the client area's top left, below the menu bar.
input_box_ink() {
    /usr/bin/import -window "$wid" -crop 280x60+38+54 +repage -colorspace gray "$tmp/box.png" ||
        fail "no screenshot of the input box"
    /usr/bin/convert "$tmp/box.png" -format '%[fx:minima]' info:
}
dialog_open() { xdotool search --onlyvisible --name '^Megnyitás$' >/dev/null 2>&1; }

xdotool key F10
sleep 0.3
[ -z "$shot" ] || /usr/bin/import -window "$wid" "$shot"
xdotool key Return
dialog=$(timeout 10 xdotool search --sync --onlyvisible --limit 1 --name '^Megnyitás$' 2>/dev/null) ||
    fail "F10 and Enter opened no \"Megnyit\" dialog"
xdotool windowfocus --sync "$dialog" key Escape
for _ in $(seq 50); do
    dialog_open || break
    sleep 0.1
done
dialog_open && fail "the file dialog did not close"
xdotool windowfocus --sync "$wid"
sleep 0.3

[ "$(input_box_ink)" = 1 ] || fail "the input box is not empty at the start"
xdotool key Alt_L
sleep 0.2
xdotool key Escape
sleep 0.2
xdotool type --delay 20 'WWW'
sleep 0.3
ink=$(input_box_ink)
awk -v ink="$ink" 'BEGIN { exit !(ink < 0.5) }' ||
    fail "after Alt and Escape, typing did not reach the input box (darkest pixel $ink)"

xdotool key Alt_L
sleep 0.2
xdotool key Left Return
for _ in $(seq 100); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$app_pid" 2>/dev/null && fail "Alt, Left and Enter did not end the program through \"Kilepes\""
rc=0
wait "$app_pid" || rc=$?
app_pid=""
[ "$rc" -eq 0 ] || fail "exit code $rc"
echo "menu_keys: F10 Enter opened Megnyit, Alt Escape went back, Alt Left Enter chose Kilepes (exit 0)"
