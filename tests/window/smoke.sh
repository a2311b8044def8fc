#!/usr/bin/env bash
# Starts the real window under Xvfb from a working folder holding TopSecret.jpg, checks that
# it appears at its size with no error box, saves a screenshot, and ends it through "Kilepes":
# the program must then exit with code 0.
#   smoke.sh SKALMO_PRJ RUN_DIR SCREENSHOT.png
set -uo pipefail
# shellcheck source=../support/xvfb-window.sh
source "$(dirname "$0")/../support/xvfb-window.sh"
xw_init smoke
prj=$1 run_dir=$2 shot=$3

xw_start_xvfb
xw_start_window "$prj" "$run_dir"
geometry=$(xwininfo -id "$wid" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
[ "$geometry" = "805x431" ] || fail "window is $geometry, not 805x431"
xw_error_box_open && fail "an error box is open"
/usr/bin/import -window "$wid" "$shot" || fail "no screenshot"

xw_quit_through_kilepes
echo "smoke: window appeared, screenshot in $shot, Kilepes ended it with exit code 0"
