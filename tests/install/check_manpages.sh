#!/usr/bin/env bash
# check_manpages.sh PACKAGING_DIR
# Runs every manual page through groff with all warnings on; any warning fails the test.
set -euo pipefail
status=0
for page in "$1"/*.1; do
    # The install step fills in the version and folders; stand-ins keep the markup the same.
    warnings=$(sed 's/@[A-Z_]*@/x/g' "$page" | groff -k -man -Tutf8 -ww -z 2>&1) || true
    if [ -n "$warnings" ]; then
        echo "$page:" >&2
        echo "$warnings" >&2
        status=1
    fi
done
exit $status
