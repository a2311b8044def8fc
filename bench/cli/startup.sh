#!/usr/bin/env bash
# Start-up of the command line against basenc on a 1 KiB text: cli_alternate runs
# `skalmo encode binary --cp1250` and `basenc --base2msbf -w0` in turn, ROUNDS rounds of RUNS
# runs each, and prints each one's CPU time; given an older build, it runs against that too.
# Each round runs in every locale of LOCALES ("C C.UTF-8" by default): basenc reads the
# locale's data at start-up unless it is C, skalmo in neither.
#
#   bench/cli/startup.sh [path/to/skalmo] [runs] [rounds] [path/to/older/skalmo]
set -euo pipefail
locales=${LOCALES:-C C.UTF-8}
skalmo=${1:-build/cli/skalmo}
runs=${2:-1000}
rounds=${3:-3}
old=${4:-}
alternate=${ALTERNATE:-$(dirname "$skalmo")/../bench/cli/cli_alternate}
[ -x "$skalmo" ] || { echo "startup.sh: no executable $skalmo (run scripts/build)" >&2; exit 2; }
[ -x "$alternate" ] || { echo "startup.sh: no $alternate (build the cli_alternate target)" >&2; exit 2; }
[ -z "$old" ] || [ -x "$old" ] || { echo "startup.sh: no executable $old" >&2; exit 2; }
command -v basenc >/dev/null || { echo "startup.sh: basenc is missing" >&2; exit 2; }

work=$(mktemp -d /tmp/skalmo-startup.XXXXXX)
trap 'rm -rf "$work"' EXIT
# 1 KiB of letters, accents and spaces in code page 1250.
LC_ALL=C printf 'Az \341rv\355zt\373r\365 t\374k\366rf\372r\363g\351p ' | head -c 1024 >"$work/text"
while [ "$(stat -c %s "$work/text")" -lt 1024 ]; do
    cat "$work/text" "$work/text" | head -c 1024 >"$work/more" && mv "$work/more" "$work/text"
done
echo "readelf: $(readelf -d "$skalmo" | grep -c NEEDED) shared libraries needed by $skalmo"
programs=("$skalmo")
[ -z "$old" ] || programs+=("$old")
for ((r = 1; r <= rounds; r++)); do
    for locale in $locales; do
        for exe in "${programs[@]}"; do
            echo "round $r, LC_ALL=$locale: first $exe, second basenc"
            LC_ALL=$locale "$alternate" "$runs" "$exe" encode binary --cp1250 "$work/text" -- \
                basenc --base2msbf -w0 "$work/text"
        done
    done
done
