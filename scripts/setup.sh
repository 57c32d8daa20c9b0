#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, when missing.
#
#   setup.sh [demo|web|all]
#
# demo: what building and running the program takes; web: that and the web build's toolchain;
# all (the default): everything the tests use as well (a virtual X server and window manager,
# the peers the texture converter is tested against, Wine, the cross compiler, a browser).
set -euo pipefail

BUILD=(
    build-essential cmake ninja-build pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev
    libsquish-dev libimagequant-dev libfftw3-dev libstb-dev
    libsdl2-dev libx11-dev libpng-dev
    x11-utils imagemagick
)
WEB=(emscripten nodejs python3)
TESTS=(
    g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64
    xvfb xauth xdotool openbox wmctrl
    libnvtt-bin bc
    wine wine64 googletest
    chromium
)
case "${1:-all}" in
    demo) PACKAGES=("${BUILD[@]}") ;;
    web) PACKAGES=("${BUILD[@]}" "${WEB[@]}") ;;
    all) PACKAGES=("${BUILD[@]}" "${WEB[@]}" "${TESTS[@]}") ;;
    *)
        echo "usage: setup.sh [demo|web|all]" >&2
        exit 2
        ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi
# One line per step on the terminal; what apt says goes to a log, shown (its end) only when a
# step fails.
root="$(cd "$(dirname "$0")/.." && pwd)"
mkdir -p "$root/out"
log="$root/out/setup.log"
: >"$log"
step() {
    local what=$1
    shift
    echo "setup: $what"
    if ! "$@" >>"$log" 2>&1; then
        echo "setup: failed: $what; the end of $log:"
        tail -n 25 "$log"
        exit 1
    fi
}
step "updating the package lists" $SUDO apt-get update -q
step "installing ${missing[*]}" \
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
echo "setup: done (apt's output in $log)"
