#!/usr/bin/env bash
# The web build and its test in a real browser: builds the web preset (emscripten; the resource
# compiler for this machine comes with it), then runs scripts/web_test.py, which serves the
# page, drives headless Chromium and compares its frames with the headless Linux program's
# (build/release/glimmerine: build the release preset first). Screenshots go to out/web_test/.
set -euo pipefail
cd "$(dirname "$0")/.."

# Debian's em++ finds its JavaScript tools only through NODE_PATH.
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
cmake --preset web >/dev/null
cmake --build --preset web
if [ ! -x build/release/glimmerine ]; then
    echo "web: build/release/glimmerine is missing: build the release preset first" >&2
    exit 1
fi
python3 scripts/web_test.py --dir build/web --program build/release/glimmerine --out out/web_test
