#!/usr/bin/env bash
# Starts the real window under Xvfb in a session bus of its own, with the accessibility bus
# and registry of at-spi2-core and Qt's AT-SPI bridge on, and reads its boxes there with
# atspi_boxes.py SCENARIO as a screen reader would; "Kilepes" then ends the window.
#   atspi.sh SKALMO_PRJ RUN_DIR SCENARIO [FILE_KIND]
# FILE_KIND makes a file that the window opens on start: "prose" (1,700 characters of
# Hungarian prose) or "mebibyte" (1 MiB of it).
set -uo pipefail
if [ -z "${SKALMO_ATSPI_BUS:-}" ]; then
    # dbus-run-session ends the bus, and with it the accessibility bus, when this ends.
    SKALMO_ATSPI_BUS=1 exec dbus-run-session -- "$0" "$@"
fi
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/xvfb-window.sh
source "$here/../support/xvfb-window.sh"
prj=$1 run_dir=$2 scenario=$3 file_kind=${4:-}
xw_init "atspi $scenario"
xw_start_xvfb
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# Debian's python3, which has pyatspi, whatever else PATH finds first.
python=/usr/bin/python3
export PYTHONPATH="$here/../support"

files=()
if [ -n "$file_kind" ]; then
    "$python" "$here/atspi_boxes.py" make "$file_kind" "$tmp/$file_kind.txt" ||
        fail "could not make the $file_kind file"
    files=("$tmp/$file_kind.txt")
fi
xw_start_window "$prj" "$run_dir" "${files[@]}"
"$python" "$here/atspi_boxes.py" "$scenario" || fail "the AT-SPI reading failed"
xw_quit_through_kilepes
