#!/bin/sh
# Renders the icon's PNG sizes from the SVG (run after changing the artwork;
# the PNGs are kept in the repository so a build needs no SVG renderer).
# Needs rsvg-convert (Debian: librsvg2-bin).
set -eu
cd "$(dirname "$0")"
id=tw.tessaly.veldrin
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "hicolor/${size}x${size}/apps"
  rsvg-convert -w "$size" -h "$size" "$id.svg" -o "hicolor/${size}x${size}/apps/$id.png"
done
