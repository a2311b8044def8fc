#!/usr/bin/env bash
# The real window as a native Wayland client: starts weston's headless backend (with the
# pixman renderer, so that it draws, and its debug protocols, so that weston-screenshooter
# may take the screen), starts skalmo_prj on it through qt6-wayland with no X display at all,
# lets the driver plugin type "abc" and click "bináris", checks the platform and the result,
# saves a screenshot, and waits for the driver's click on "Kilepes": exit code 0.
#   wayland.sh SKALMO_PRJ RUN_DIR PLUGIN_DIR SCREENSHOT.png [sanitized]
set -uo pipefail
prj=$1 run_dir=$2 plugins=$3 shot=$4 sanitized=${5:-}
tmp=$(mktemp -d)
weston_pid="" app_pid=""
cleanup() {
    if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; fi
    if [ -n "$weston_pid" ]; then kill "$weston_pid" 2>/dev/null || true; fi
    rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
    echo "wayland: $*" >&2
    for log in weston app; do
        if [ -s "$tmp/$log.log" ]; then sed "s/^/$log: /" "$tmp/$log.log" >&2; fi
    done
    exit 1
}
for tool in weston weston-screenshooter; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/deps installs weston)"
done

export XDG_RUNTIME_DIR="$tmp/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
socket="skalmo-$$"
weston --backend=headless-backend.so --use-pixman --width=1024 --height=768 --no-config \
    --idle-time=0 --debug --socket="$socket" --log="$tmp/weston.log" >/dev/null 2>&1 &
weston_pid=$!
for _ in $(seq 100); do
    [ -S "$XDG_RUNTIME_DIR/$socket" ] && break
    kill -0 "$weston_pid" 2>/dev/null || fail "weston ended at start-up"
    sleep 0.1
done
[ -S "$XDG_RUNTIME_DIR/$socket" ] || fail "weston made no socket"

mkdir "$tmp/drive"
(
    cd "$run_dir" || exit 1
    unset DISPLAY QT_QPA_PLATFORM
    export WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland
    export QT_PLUGIN_PATH="$plugins" QT_QPA_GENERIC_PLUGINS=skalmodriver
    # Qt 6.4's own Wayland input context reads the text input of the seat's keyboard, and a
    # headless weston has no seat: a focused text box would crash it. Qt's compose input
    # context, which an input method setting picks as it would pick ibus, needs no seat.
    export QT_IM_MODULE=compose
    export SKALMO_DRIVE_DIR="$tmp/drive" SKALMO_DRIVE_TEXT=abc
    # Under the sanitizers: leaks that are not the program's, and its skalmo object. Qt loads
    # Mesa's EGL for its OpenGL buffers, which the window never uses, and Mesa's software
    # driver is unloaded with allocations that LeakSanitizer can then name no module of: the
    # sanitizer build runs without that buffer integration (widgets draw to shared memory).
    LSAN_OPTIONS="suppressions=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/../support/lsan.supp"
    export LSAN_OPTIONS
    if [ "$sanitized" = sanitized ]; then export QT_WAYLAND_CLIENT_BUFFER_INTEGRATION=none; fi
    exec "$prj"
) >"$tmp/app.log" 2>&1 &
app_pid=$!

for _ in $(seq 300); do
    [ -s "$tmp/drive/result" ] && break
    kill -0 "$app_pid" 2>/dev/null || fail "skalmo_prj ended before the driver wrote its result"
    sleep 0.1
done
[ -s "$tmp/drive/result" ] || fail "the driver wrote no result"
mapfile -t got <"$tmp/drive/result"
[ "${got[0]}" = wayland ] || fail "the window ran on the platform '${got[0]}', not wayland"
[ "${got[1]}" = abc ] || fail "the input box holds '${got[1]}', not the typed abc"
[ "${got[2]}" = 011000010110001001100011 ] || fail "\"bináris\" gave '${got[2]}'"

# weston-screenshooter saves wayland-screenshot-<time>.png in its current folder.
sleep 0.5 # the result painted
mkdir "$tmp/shots"
(cd "$tmp/shots" && WAYLAND_DISPLAY="$socket" weston-screenshooter) >"$tmp/shooter.log" 2>&1 ||
    fail "weston-screenshooter failed: $(cat "$tmp/shooter.log")"
shots=("$tmp"/shots/*.png)
[ -f "${shots[0]}" ] || fail "weston-screenshooter saved no picture"
cp "${shots[0]}" "$shot"
touch "$tmp/drive/shot"

for _ in $(seq 100); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$app_pid" 2>/dev/null && fail "still running after the click on \"Kilepes\""
rc=0
wait "$app_pid" || rc=$?
app_pid=""
[ "$rc" -eq 0 ] || fail "exit code $rc"
echo "wayland: typed abc, \"bináris\" gave ${got[2]}, screenshot in $shot, Kilepes ended it with exit code 0"
