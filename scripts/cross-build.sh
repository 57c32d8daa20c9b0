#!/usr/bin/env bash
# Compiles the system code (shell/, scene/, tools/) for Windows with mingw-w64 against its
# own SDK headers, and links the Windows executables that exist.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset windows >/dev/null
cmake --build --preset windows
