#!/usr/bin/env bash
# Sets up, builds and runs every test: the release suite, the sanitizer suite and the
# Windows cross-build of the system code.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

status=0
for preset in release asan; do
    echo "=== $preset: build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset"
    echo "=== $preset: tests"
    if ! ctest --preset "$preset"; then
        status=1
    fi
done

echo "=== windows: cross-build"
if ! bash scripts/cross-build.sh; then
    status=1
fi

exit $status
