#!/usr/bin/env bash
# Sets up, builds and runs every test: the release suite, the sanitizer suite, the rasteriser
# and Direct3D tests under ThreadSanitizer with two rasteriser threads, the web build in a
# headless browser, the Windows cross-build of the system code, and the Windows programs under
# Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

status=0
# GUI tests drive a real SDL window; they run in the release suite under a virtual X server.
run_ctest() {
    local preset=$1
    shift
    if [ "$preset" = release ] && command -v xvfb-run >/dev/null 2>&1; then
        xvfb-run -a -s "-screen 0 1280x1024x24" ctest --preset "$preset" "$@"
    else
        ctest --preset "$preset" "$@"
    fi
}

for preset in release asan; do
    echo "=== $preset: build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset"
    echo "=== $preset: tests"
    extra=()
    if [ "$preset" = asan ]; then
        extra=(-LE gui)   # the X libraries are not built with the sanitizers
    fi
    if ! run_ctest "$preset" "${extra[@]}"; then
        status=1
    fi
done

# Only what the rasteriser's worker threads touch, to keep the run short.
echo "=== tsan: build"
cmake --preset tsan >/dev/null
cmake --build --preset tsan --target raster_tests d3d_tests
echo "=== tsan: tests"
if ! ctest --preset tsan -R '^(raster|d3d)_tests$'; then
    status=1
fi
# Four threads too (the preset sets two): more bands, more threads waking and waiting in more
# orders.
echo "=== tsan: tests, four threads"
for t in raster_tests d3d_tests; do
    if ! PLATFORM_THREADS=4 TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
        "build/tsan/tests/platform/$t"; then
        status=1
    fi
done

# The web build, in headless Chromium against the Linux program's frames.
echo "=== web: build and browser test"
if ! bash scripts/web.sh; then
    status=1
fi

echo "=== windows: cross-build"
if ! bash scripts/cross-build.sh; then
    status=1
else
    # The Windows programs under Wine: the conformance tests and a smoke run of the demo.
    echo "=== windows: under Wine"
    if ! bash scripts/wine-test.sh; then
        status=1
    fi
fi

exit $status
