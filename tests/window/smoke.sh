#!/usr/bin/env bash
# Starts the real window under Xvfb from a working folder holding TopSecret.jpg, checks that
# it appears at its size with no error box, saves a screenshot, and ends it through "Kilepes":
# the program must then exit with code 0.
#   smoke.sh SKALMO_PRJ RUN_DIR SCREENSHOT.png
set -uo pipefail
prj=$1 run_dir=$2 shot=$3
tmp=$(mktemp -d)
app_pid="" xvfb_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
    echo "smoke: $*" >&2
    [ -s "$tmp/app.log" ] && sed 's/^/skalmo_prj: /' "$tmp/app.log" >&2
    exit 1
}

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$tmp/display" ] && break
    sleep 0.1
done
[ -s "$tmp/display" ] || fail "Xvfb did not start: $(cat "$tmp/xvfb.log")"
export DISPLAY=":$(head -n1 "$tmp/display")"
export XDG_RUNTIME_DIR="$tmp/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
# Under the sanitizers: the program keeps its skalmo object to the end, by design.
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")" && pwd)/skalmo_prj.supp"

(cd "$run_dir" && exec "$prj") >"$tmp/app.log" 2>&1 &
app_pid=$!

wid=$(timeout 20 xdotool search --sync --limit 1 --name '^Form1$') || fail "no window titled Form1 appeared"
sleep 1 # let it paint
geometry=$(xwininfo -id "$wid" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
[ "$geometry" = "805x431" ] || fail "window is $geometry, not 805x431"
if xdotool search --onlyvisible --name '^Skalmo_prj$' >/dev/null 2>&1; then
    fail "an error box is open"
fi
/usr/bin/import -window "$wid" "$shot" || fail "no screenshot"

# "Kilepes" is the second command on the menu bar, right of "Megnyit".
xdotool mousemove --window "$wid" 90 9 click 1
for _ in $(seq 100); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$app_pid" 2>/dev/null && fail "still running after Kilepes"
wait "$app_pid"
rc=$?
app_pid=""
[ "$rc" -eq 0 ] || fail "exit code $rc"
echo "smoke: window appeared, screenshot in $shot, Kilepes ended it with exit code 0"
