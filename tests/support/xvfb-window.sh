# Shared by the scripts that drive the real window under Xvfb; sourced, not run.
#   xw_init NAME SKALMO_PRJ RUN_DIR [SCREENSHOT_ON_FAILURE.png]
# then xw_start_xvfb, xw_start_window (sets $wid and $app_pid), the script's own steps with
# fail and xw_error_box_open, and xw_quit_through_kilepes, which requires exit code 0.

xw_init() {
    xw_name=$1 prj=$2 run_dir=$3 xw_failure_shot=${4:-}
    tmp=$(mktemp -d)
    app_pid="" xvfb_pid=""
    trap xw_cleanup EXIT
}

xw_cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$tmp"
}

fail() {
    echo "$xw_name: $*" >&2
    if [ -n "$xw_failure_shot" ] && [ -n "${DISPLAY:-}" ]; then
        /usr/bin/import -window root "$xw_failure_shot" 2>/dev/null &&
            echo "$xw_name: screen in $xw_failure_shot" >&2
    fi
    [ -s "$tmp/app.log" ] && sed 's/^/skalmo_prj: /' "$tmp/app.log" >&2
    exit 1
}

xw_start_xvfb() {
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
    # Under the sanitizers: leaks that are not the program's, and its skalmo object.
    export LSAN_OPTIONS="suppressions=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/lsan.supp"
}

# xw_start_window [ARGUMENT...]: the arguments go to skalmo_prj.
xw_start_window() {
    (cd "$run_dir" && exec "$prj" "$@") >"$tmp/app.log" 2>&1 &
    app_pid=$!
    wid=$(timeout 20 xdotool search --sync --limit 1 --name '^Form1$') ||
        fail "no window titled Form1 appeared"
    sleep 1 # let it paint
}

xw_error_box_open() { xdotool search --onlyvisible --name '^Skalmo_prj$' >/dev/null 2>&1; }

# "Kilepes" is the second command on the menu bar, right of "Megnyit".
xw_quit_through_kilepes() {
    xdotool mousemove --window "$wid" 90 9 click 1
    for _ in $(seq 100); do
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$app_pid" 2>/dev/null && fail "still running after Kilepes"
    wait "$app_pid"
    local rc=$?
    app_pid=""
    [ "$rc" -eq 0 ] || fail "exit code $rc"
}
