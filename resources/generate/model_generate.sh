#!/bin/sh
# Rebuilds scene/model_data.cpp, the chrome model's meshes. Needed only when the model
# changes; the program build uses the committed file. The generator checks the meshes and
# writes nothing when a check fails.
# Usage: resources/generate/model_generate.sh
set -e
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
g++ -std=c++17 -O2 -Wall -Wextra "$here/model_generate.cpp" -o "$tmp/model_generate"
"$tmp/model_generate" "$here/../../scene/model_data.cpp"
