#!/usr/bin/env bash
# Sets up, builds and runs the demonstration: in a real window when a display is reachable,
# otherwise headless, writing screen captures to out/captures/ (BMP, plus PNG copies).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release

program=""
for candidate in build/release/glimmerine build/release/tests/shell/shell_testapp \
                 build/release/shell_testapp; do
    if [ -x "$candidate" ]; then
        program="$candidate"
        break
    fi
done
if [ -z "$program" ]; then
    program=$(find build/release -type f -name shell_testapp -perm -u+x 2>/dev/null | head -n 1)
fi
if [ -z "$program" ]; then
    echo "demo: nothing to run yet; what the build produced:"
    find build/release -maxdepth 3 -type f -perm -u+x ! -name '*.so' | sort
    exit 0
fi

display_ok=0
if [ -n "${DISPLAY:-}" ] && command -v xdpyinfo >/dev/null 2>&1 && xdpyinfo >/dev/null 2>&1; then
    display_ok=1
fi

if [ "$display_ok" = 1 ] && [ "${PLATFORM_BACKEND:-}" != headless ]; then
    echo "demo: running $program in a window ($*)"
    exec "$program" "$@"
fi

out="out/captures"
mkdir -p "$out"
echo "demo: no display; running $program headless, captures in $out/"
status=0
PLATFORM_BACKEND=headless PLATFORM_CLOCK=virtual:16 PLATFORM_VSYNC=0 \
    "$program" AUTOKILL_TIME=120 CAPTURE=90 CAPTURE_DIR="$out" "$@" || status=$?
# AUTOKILL ends with exit code 555, which a Linux exit status (8 bits) shows as 43.
if [ "$status" -ne 0 ] && [ "$status" -ne 43 ]; then
    echo "demo: $program ended with status $status"
    exit "$status"
fi
if command -v convert >/dev/null 2>&1; then
    for bmp in "$out"/*.bmp; do
        [ -e "$bmp" ] || continue
        convert "$bmp" "${bmp%.bmp}.png"
    done
fi
ls -l "$out"
