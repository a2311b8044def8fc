#!/usr/bin/env bash
# The real window started on a FIFO whose writer holds it open and says nothing: the window is
# drawn and a progress dialog shows that it waits; once the writer talks and closes, the
# dialog goes and the window ends through "Kilepes" as usual.
#   silent_fifo.sh SKALMO_PRJ RUN_DIR [FAILURE_SCREENSHOT.png] [SCREENSHOT.png]
set -uo pipefail
# shellcheck source=../support/xvfb-window.sh
source "$(dirname "$0")/../support/xvfb-window.sh"
xw_init silent_fifo "${3:-}"
prj=$1 run_dir=$2 shot=${4:-}
xw_start_xvfb

mkfifo "$tmp/fifo"
exec 3<>"$tmp/fifo" # a partner that never blocks and stays silent
(cd "$run_dir" && exec "$prj" "$tmp/fifo" 3>&-) >"$tmp/app.log" 2>&1 &
app_pid=$!

wid="" dialog=""
for _ in $(seq 100); do
    kill -0 "$app_pid" 2>/dev/null || fail "skalmo_prj ended while it waited"
    wid=$(xdotool search --onlyvisible --limit 1 --name '^Form1$' 2>/dev/null) || true
    dialog=$(xdotool search --onlyvisible --limit 1 --name '^Skalmo_prj$' 2>/dev/null) || true
    [ -n "$wid" ] && [ -n "$dialog" ] && break
    sleep 0.1
done
[ -n "$wid" ] || fail "no window titled Form1 while the FIFO was silent"
[ -n "$dialog" ] || fail "no progress dialog while the FIFO was silent"
sleep 0.5
[ -z "$shot" ] || /usr/bin/import -window root "$shot"
# Drawn: the background picture and the controls give many colours, an undrawn window one.
colours=$(/usr/bin/import -window "$wid" "$tmp/window.png" && /usr/bin/convert "$tmp/window.png" -format %k info:)
[ "${colours:-0}" -gt 100 ] || fail "the window is not drawn while it waits ($colours colours)"

printf 'abc' >&3
exec 3>&-
for _ in $(seq 50); do
    xdotool search --onlyvisible --name '^Skalmo_prj$' >/dev/null 2>&1 || break
    sleep 0.1
done
xw_error_box_open && fail "the dialog is still open after the writer closed the FIFO"
xw_quit_through_kilepes
echo "silent_fifo: window drawn ($colours colours) with the progress dialog while the FIFO was silent"
