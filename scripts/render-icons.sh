#!/usr/bin/env bash
# Renders resources/icons/orvandel.svg to the PNG sizes committed beside it. Run it after
# changing the SVG; it needs rsvg-convert (Debian package librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/../resources/icons"
for size in 16 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" orvandel.svg -o "orvandel-$size.png"
done
