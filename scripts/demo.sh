#!/usr/bin/env bash
# Sets up, builds and runs the demonstration: in a real window when a display is reachable,
# otherwise headless. Screen captures (F12, or CAPTURE=n) go to out/captures/ (headless: BMP,
# plus PNG copies), the debug output to out/glimmerine.log (PLATFORM_DEBUG_LOG overrides).
#
# With --web: builds the web version instead and serves it on this machine; the address to open
# in a browser is printed (the arguments after --web become the page's query: WIDTH=800, FULLSCREEN,
# clock=virtual:16, debug; see README). WEB_PORT chooses the port (default 8080).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = --web ]; then
    bash scripts/setup.sh web
else
    bash scripts/setup.sh demo
fi

if [ "${1:-}" = --web ]; then
    shift
    export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
    cmake --preset web >/dev/null
    cmake --build --preset web
    query=""
    for option in "$@"; do
        query="${query:+$query&}$option"
    done
    echo "demo: serving build/web on 127.0.0.1 (Ctrl+C stops it); open this address:"
    python3 scripts/serve_web.py --port "${WEB_PORT:-8080}" --dir build/web |
        { read -r address && echo "    $address${query:+?$query}"; cat; }
    exit "${PIPESTATUS[0]}"
fi
cmake --preset release >/dev/null
cmake --build --preset release

program=build/release/glimmerine
if [ ! -x "$program" ]; then
    echo "demo: the build made no $program" >&2
    exit 1
fi

display_ok=0
if [ -n "${DISPLAY:-}" ] && command -v xdpyinfo >/dev/null 2>&1 && xdpyinfo >/dev/null 2>&1; then
    display_ok=1
fi

out="out/captures"
log="out/glimmerine.log"
mkdir -p "$out"
export PLATFORM_DEBUG_LOG="${PLATFORM_DEBUG_LOG:-$log}"
log="$PLATFORM_DEBUG_LOG"

if [ "$display_ok" = 1 ] && [ "${PLATFORM_BACKEND:-}" != headless ]; then
    echo "demo: running $program in a window${*:+ with options $*}"
    echo "demo: F12 saves a capture to $out/; the debug output goes to $log"
    : >"$log"
    # Each capture is named on the terminal as it is saved, and Tab's information line shown.
    tail -n 0 -F --pid=$$ "$log" 2>/dev/null |
        sed -un -e 's/^Trevalon : Saving \(.*\)$/demo: capture saved to \1/p' \
            -e 's/^\([0-9]*x[0-9]*x[0-9]* .*fps\)$/demo: \1/p' &
    watcher=$!
    status=0
    "$program" CAPTURE_DIR="$out" "$@" || status=$?
    sleep 0.3
    kill "$watcher" 2>/dev/null || true
    echo "demo: captures in $out/, debug output in $log"
    exit "$status"
fi

echo "demo: no display; running $program headless, captures in $out/, debug output in $log"
status=0
PLATFORM_BACKEND=headless PLATFORM_CLOCK=virtual:16 PLATFORM_VSYNC=0 \
    "$program" AUTOKILL_TIME=120 CAPTURE=90 CAPTURE_DIR="$out" "$@" || status=$?
# AUTOKILL ends with exit code 555, which a Linux exit status (8 bits) shows as 43.
if [ "$status" -ne 0 ] && [ "$status" -ne 43 ]; then
    echo "demo: $program ended with status $status (debug output in $log)"
    exit "$status"
fi
if command -v convert >/dev/null 2>&1; then
    for bmp in "$out"/*.bmp; do
        [ -e "$bmp" ] || continue
        convert "$bmp" "${bmp%.bmp}.png"
    done
fi
ls -l "$out"
echo "demo: captures in $out/, debug output in $log"
