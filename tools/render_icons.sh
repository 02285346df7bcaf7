#!/usr/bin/env bash
# Renders the hicolor PNG icons from desktop/veltrio-setup.svg into desktop/icons/ (committed, so the
# build needs no renderer). Run again after a change to the SVG. Needs rsvg-convert (librsvg2-bin) and
# optipng if present.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mkdir -p "$root/desktop/icons"
for size in 16 22 24 32 48 64 128 256; do
  out="$root/desktop/icons/veltrio-setup-$size.png"
  rsvg-convert --width "$size" --height "$size" --keep-aspect-ratio \
    --output "$out" "$root/desktop/veltrio-setup.svg"
  if command -v optipng >/dev/null; then optipng -quiet -o7 -strip all "$out"; fi
done
