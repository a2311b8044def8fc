#!/bin/sh
# Renders the hicolor PNG sizes of the icon from skalmo.svg (rsvg-convert, Debian package
# librsvg2-bin), in the sizes listed in the file sizes (the build reads the same list). Run
# from anywhere; the PNGs are committed, so the build does not need it.
set -eu
cd "$(dirname "$0")"
read -r list <sizes
for n in $list; do
    mkdir -p "hicolor/${n}x${n}/apps"
    rsvg-convert --width "$n" --height "$n" --keep-aspect-ratio \
        --output "hicolor/${n}x${n}/apps/skalmo.png" skalmo.svg
done
