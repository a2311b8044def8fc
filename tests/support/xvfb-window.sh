# shellcheck shell=bash
# Shared by the scripts that drive the real window under Xvfb (the smoke test, the file round
# trip, scripts/package-check); sourced, not run. Works with and without `set -e`.
#   xw_init NAME [SCREENSHOT_ON_FAILURE.png]     makes $tmp, removed at exit
#   xw_start_xvfb                                sets DISPLAY
#   xw_start_window SKALMO_PRJ RUN_DIR [ARG...]  starts it in RUN_DIR, sets $wid and $app_pid
# then the script's own steps with fail, xw_error_box_open and xw_click_menu_item, and
# xw_quit_through_kilepes, which requires exit code 0.

xw_init() {
    xw_name=$1 xw_failure_shot=${2:-}
    tmp=$(mktemp -d)
    app_pid="" xvfb_pid="" wid=""
    trap xw_cleanup EXIT
}

xw_cleanup() {
    if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; fi
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    rm -rf "$tmp"
}

fail() {
    echo "$xw_name: $*" >&2
    if [ -n "$xw_failure_shot" ] && [ -n "${DISPLAY:-}" ]; then
        /usr/bin/import -window root "$xw_failure_shot" 2>/dev/null &&
            echo "$xw_name: screen in $xw_failure_shot" >&2
    fi
    if [ -s "$tmp/app.log" ]; then sed 's/^/skalmo_prj: /' "$tmp/app.log" >&2; fi
    exit 1
}

# A display number of its own, picked at random from 100 to 999 and tried again when taken:
# with the lowest free one (-displayfd alone), a server just ending on it could still hold
# its socket names when the next one takes the number, and unlink the new server's socket as
# it goes, so that nothing can connect.
xw_start_xvfb() {
    local attempt number
    for attempt in $(seq 20); do
        number=$((100 + RANDOM % 900))
        rm -f "$tmp/display"
        Xvfb ":$number" -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$tmp/display" \
            2>"$tmp/xvfb.log" &
        xvfb_pid=$!
        for _ in $(seq 100); do
            [ -s "$tmp/display" ] && break
            kill -0 "$xvfb_pid" 2>/dev/null || break
            sleep 0.1
        done
        if [ -s "$tmp/display" ] && xdpyinfo -display ":$number" >/dev/null 2>&1; then
            break
        fi
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=""
    done
    [ -n "$xvfb_pid" ] || fail "Xvfb did not start after $attempt tries: $(cat "$tmp/xvfb.log")"
    DISPLAY=":$number"
    XDG_RUNTIME_DIR="$tmp/runtime"
    export DISPLAY XDG_RUNTIME_DIR
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    unset QT_QPA_PLATFORM WAYLAND_DISPLAY
    # Under the sanitizers: leaks that are not the program's, and its skalmo object.
    LSAN_OPTIONS="suppressions=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/lsan.supp"
    export LSAN_OPTIONS
}

xw_error_box_open() { xdotool search --onlyvisible --name '^Skalmo_prj$' >/dev/null 2>&1; }

# xw_start_window SKALMO_PRJ RUN_DIR [ARGUMENT...]: the arguments go to skalmo_prj. An error
# box (a missing or broken picture) is titled with the program's name.
xw_start_window() {
    local prj=$1 run_dir=$2
    shift 2
    (cd "$run_dir" && exec "$prj" "$@") >"$tmp/app.log" 2>&1 &
    app_pid=$!
    wid=""
    for _ in $(seq 200); do
        kill -0 "$app_pid" 2>/dev/null || fail "skalmo_prj ended before its window appeared"
        xw_error_box_open && fail "an error box opened at start-up (is TopSecret.jpg in $run_dir?)"
        wid=$(xdotool search --onlyvisible --limit 1 --name '^Form1$' 2>/dev/null) || true
        [ -n "$wid" ] && break
        sleep 0.1
    done
    [ -n "$wid" ] || fail "no window titled Form1 appeared"
    sleep 1 # let it paint
}

# xw_click_menu_item N: clicks item N (1 "Megnyit", 2 "Kilepes") of the window's menu bar. The
# items are found in a screenshot: the first rows from the top that hold text are the menu
# bar's line, and the runs of text columns on it are its items.
xw_click_menu_item() {
    local item=$1 width spot
    width=$(xwininfo -id "$wid" | sed -n 's/^ *Width: //p')
    /usr/bin/import -window "$wid" -crop "${width}x48+0+0" +repage \
        -colorspace gray -depth 8 "$tmp/menubar.png" || fail "no screenshot of the menu bar"
    spot=$(/usr/bin/convert "$tmp/menubar.png" txt:- | awk -v item="$item" -F'[,:() ]+' '
        NR > 1 { v[$1, $2] = $4; if ($1 > w) w = $1; if ($2 > h) h = $2 }
        END {
            bg = v[0, 0]
            for (y = 0; y <= h; y++) {
                ink = 0
                for (x = 0; x <= w; x++) { d = v[x, y] - bg; if (d > 60 || d < -60) ink = 1 }
                if (ink && top == "") top = y
                if (!ink && top != "") { bottom = y - 1; break }
            }
            if (top == "") exit 1
            if (bottom == "") bottom = h
            items = 0; last = -100
            for (x = 0; x <= w; x++) {
                ink = 0
                for (y = top; y <= bottom; y++) { d = v[x, y] - bg; if (d > 60 || d < -60) ink = 1 }
                if (!ink) continue
                if (x - last > 8) { items++; first[items] = x }
                end[items] = x; last = x
            }
            if (items < 2) exit 1
            printf "%d %d\n", (first[item] + end[item]) / 2, (top + bottom) / 2
        }') || fail "could not find the menu bar's item $item in the screenshot"
    local x=${spot% *} y=${spot#* }
    xdotool mousemove --window "$wid" "$x" "$y" click 1
}

# "Kilepes" is the second command on the menu bar, right of "Megnyit".
xw_quit_through_kilepes() {
    xw_click_menu_item 2
    for _ in $(seq 100); do
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$app_pid" 2>/dev/null && fail "still running after Kilepes"
    local rc=0
    wait "$app_pid" || rc=$?
    app_pid=""
    [ "$rc" -eq 0 ] || fail "exit code $rc"
}
