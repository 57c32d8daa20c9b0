#!/usr/bin/env bash
# glimtex against nvcompress on 2048x2048 pictures, in one run: DXT1 and DXT5 with a full
# mipmap chain (glimtex's defaults: box-filtered levels, dithering has no part in DXT), and
# nvcompress -bc1, -bc1 -fast and -bc3 (its mipmaps on by default). Each command runs pinned
# to one core; the time is the median of RUNS runs (wall clock, seconds), the PSNR that of
# the top level as nvdecompress decodes it, against the picture.
#
#   bash bench/glimtex_bench.sh [GLIMTEX] [CORE] [RUNS]
#
# GLIMTEX defaults to build/release/tools/glimtex/glimtex, CORE to 12, RUNS to 5.
# Pictures: the demo's background bitmap scaled up to 2048x2048 (Lanczos), and a generated
# photo-like one (ImageMagick's fractal plasma, slightly blurred), both given to the two
# converters as uncompressed TGA files, so that the times are the conversions' and not those
# of two PNG decoders.
set -euo pipefail
cd "$(dirname "$0")/.."
GLIMTEX=$(realpath "${1:-build/release/tools/glimtex/glimtex}")
CORE=${2:-12}
RUNS=${3:-5}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

convert resources/tex_background.bmp -filter Lanczos -resize 2048x2048! "$WORK/background.png"
convert -size 2048x2048 -seed 7 plasma:fractal -blur 0x1 "$WORK/plasma.png"
# ImageMagick 6's TGA rows come out the other way up for both converters' readers (stb_image
# and nvcompress agree on it), so they are turned over here; the PSNR lines below show that
# both read the picture the right way up.
for pic in background plasma; do
    convert "$WORK/$pic.png" -flip "$WORK/$pic.tga"
done

# Median wall time of RUNS runs of a command (run in $WORK/out).
median_time() {
    local times=()
    for _ in $(seq "$RUNS"); do
        local t0 t1
        t0=$(date +%s.%N)
        (cd "$WORK/out" && taskset -c "$CORE" "$@" >/dev/null 2>&1)
        t1=$(date +%s.%N)
        times+=("$(echo "$t1 - $t0" | bc -l)")
    done
    printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR]=$1} END {printf "%.3f", a[int((NR+1)/2)]}'
}

# PSNR of a DDS file's top level (decoded by nvdecompress) against a picture.
psnr() {
    (cd "$WORK/out" && nvdecompress "$1" >/dev/null 2>&1)
    { compare -metric PSNR "$WORK/out/${1%.dds}.tga" "$2" null: 2>&1 || true; } | awk '{printf "%.2f", $1}'
}

printf '%-12s %-26s %9s %8s %7s\n' picture command seconds PSNR levels
for pic in background plasma; do
    src="$WORK/$pic.png" # the reference of the PSNR
    mkdir -p "$WORK/out"
    rm -rf "$WORK/out"/*
    cp "$WORK/$pic.tga" "$WORK/out/in.tga"
    while IFS='|' read -r label out cmd; do
        # shellcheck disable=SC2086
        t=$(median_time $cmd)
        p=$(psnr "$out" "$src")
        levels=$("$GLIMTEX" info "$WORK/out/$out" | sed -n 's/^Mipmap count: //p')
        printf '%-12s %-26s %9s %8s %7s\n' "$pic" "$label" "$t" "$p" "$levels"
    done <<ROWS
glimtex --format dxt1|g1/in.dds|$GLIMTEX --format dxt1 in.tga -o g1
glimtex --format dxt5|g5/in.dds|$GLIMTEX --format dxt5 in.tga -o g5
nvcompress -bc1|nv1.dds|nvcompress -nocuda -bc1 in.tga nv1.dds
nvcompress -bc1 -fast|nv1f.dds|nvcompress -nocuda -bc1 -fast in.tga nv1f.dds
nvcompress -bc3|nv3.dds|nvcompress -nocuda -bc3 in.tga nv3.dds
ROWS
done
