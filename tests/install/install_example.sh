#!/usr/bin/env bash
# Installs the build into a fresh prefix, builds examples/ against the installed package twice
# (through find_package and through pkg-config), runs both headless until a frame is captured,
# and checks that the capture shows the checkerboard quad in the middle of a clear window.
#   install_example.sh BUILD_DIR SOURCE_DIR WORK_DIR
set -euo pipefail
build=$1 source=$2 work=$3
prefix="$work/prefix"
rm -rf "$work"
mkdir -p "$work"

cmake --install "$build" --prefix "$prefix" >"$work/install.log"
cmake -S "$source/examples" -B "$work/cmake-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$prefix" >"$work/configure.log"
cmake --build "$work/cmake-build" >"$work/build.log"
# shellcheck disable=SC2046
g++ -std=c++17 -O1 "$source/examples/textured_quad.cpp" -o "$work/quad_pkgconfig" \
    $(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs glimmerine)

# The colour at x, y of a capture, as "r,g,b".
pixel() {
    convert "$1" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:
}

check_run() {
    local program=$1 captures="$work/captures_$(basename "$1")" # no "-": the shell reads it as an option's start
    mkdir -p "$captures"
    local status=0
    PLATFORM_BACKEND=headless PLATFORM_CLOCK=virtual:16 PLATFORM_VSYNC=0 \
        "$program" AUTOKILL_TIME=20 CAPTURE=5 CAPTURE_DIR="$captures" || status=$?
    # AUTOKILL ends with 555, which an 8-bit exit status shows as 43.
    if [ "$status" != 43 ]; then
        echo "FAIL: $program ended with $status, not AUTOKILL's 43"
        return 1
    fi
    local shot="$captures/Screen00.bmp"
    [ -f "$shot" ] || { echo "FAIL: $program made no capture"; return 1; }
    local w h
    w=$(identify -format "%w" "$shot")
    h=$(identify -format "%h" "$shot")
    # Squares of the quad's texture (red and white) inside it, the clear colour outside.
    local inside1 inside2 outside
    inside1=$(pixel "$shot" $((w * 3 / 8)) $((h * 3 / 8)))
    inside2=$(pixel "$shot" $((w * 5 / 8 - w / 64)) $((h * 3 / 8)))
    outside=$(pixel "$shot" $((w / 10)) $((h / 10)))
    echo "$program: ${w}x${h} inside $inside1 and $inside2, outside $outside"
    local seen="$inside1 $inside2"
    case "$seen" in *255,0,0*) ;; *) echo "FAIL: no red square inside the quad"; return 1 ;; esac
    case "$outside" in 255,0,0 | 255,255,255) echo "FAIL: the quad covers the corner"; return 1 ;; esac
}

check_run "$work/cmake-build/textured_quad"
check_run "$work/quad_pkgconfig"
echo "installed package: find_package and pkg-config builds both ran"
