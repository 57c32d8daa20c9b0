#!/bin/sh
# Rebuilds platform/gdi/gdi_font_data.cpp from DejaVu Sans (Debian: fonts-dejavu-core) with
# FreeType. Needed only when the font changes; the platform build uses the committed file.
# Usage: platform/gdi/generate/gdi_font_generate.sh [typeface.ttf] [pixel-size]
set -e
here=$(cd "$(dirname "$0")" && pwd)
font=${1:-/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
g++ -std=c++17 -O2 -Wall -Wextra $(pkg-config --cflags freetype2) \
    "$here/gdi_font_generate.cpp" $(pkg-config --libs freetype2) -o "$tmp/gdi_font_generate"
"$tmp/gdi_font_generate" "$font" "$here/../gdi_font_data.cpp" ${2:-11}
