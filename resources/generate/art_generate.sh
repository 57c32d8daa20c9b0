#!/bin/sh
# Rebuilds the demo's bitmaps and icon in resources/ (tex_background.bmp, tex_env.bmp,
# tex_flare.bmp, glimmerine.ico). Needed only when the pictures change; the program build
# uses the committed files.
set -e
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
g++ -std=c++17 -O2 -Wall -Wextra "$here/art_generate.cpp" -o "$tmp/art_generate"
"$tmp/art_generate" "$here/.."
