#!/bin/sh
# Rebuilds resources/font_data.cpp from DejaVu Sans Bold (Debian: fonts-dejavu-core) with
# FreeType. Needed only when the font image changes; the program build uses the committed file.
# Usage: resources/generate/font_generate.sh [typeface.ttf] [preview.pgm]
set -e
here=$(cd "$(dirname "$0")" && pwd)
font=${1:-/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
g++ -std=c++17 -O2 -Wall -Wextra $(pkg-config --cflags freetype2) \
    "$here/font_generate.cpp" $(pkg-config --libs freetype2) -o "$tmp/font_generate"
"$tmp/font_generate" "$font" "$here/../font_data.cpp" ${2:+"$2"}
