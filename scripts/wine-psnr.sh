#!/usr/bin/env bash
# PSNR between a capture the Windows build made under Wine and our platform's frame at the
# same scene time. The scene turns with GetTickCount; TICK is about when Wine's capture was
# taken (its frame came a little before). Ours runs headless on the virtual clock and saves a
# capture (scripted F12) every few milliseconds over the window before TICK, then every
# millisecond around the best of those; the best match is the frame at the same time. Prints
# the PSNR and fails below a floor no blank or garbled frame reaches.
#     scripts/wine-psnr.sh WINE_CAPTURE.bmp TICK OUT_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
wine_frame=$1
tick=$2
out=$3
program=$(pwd)/build/release/glimmerine
floor=30

size=$(identify -format '%wx%h' "$wine_frame")
width=${size%x*}
height=${size#*x}
mkdir -p "$out"

# run NAME FROM STEP COUNT: our frames from tick FROM on, STEP ms apart, COUNT of them
# captured (into OUT/NAME), after a lead of frames that starts the program up.
run() {
    local name=$1 from=$2 step=$3 count=$4
    local lead=$((250 * step))
    mkdir -p "$out/$name"
    rm -f "$out/$name"/*
    {
        echo "$lead key F12"
        for _ in $(seq $((count - 1))); do
            echo "+$step key F12"
        done
    } >"$out/$name.script"
    # The program splits its command line at blanks and '-': the folder is given relative.
    (cd "$out" && PLATFORM_BACKEND=headless PLATFORM_SCREEN=1024x768x32 PLATFORM_VSYNC=0 \
        PLATFORM_CLOCK="virtual:$step@$((from - lead))" PLATFORM_SCRIPT="$name.script" \
        PLATFORM_REGISTRY=none.reg PLATFORM_DEBUG_LOG="$name.log" \
        "$program" AUTOKILL_TIME=$((250 + count + 20)) WIDTH="$width" HEIGHT="$height" \
        CAPTURE_DIR="$name" >/dev/null 2>&1) || true
}

# best NAME: "PSNR INDEX FILE" of the capture in OUT/NAME closest to Wine's.
best() {
    local i=0 f p
    for f in "$out/$1"/*.bmp; do
        [ -f "$f" ] || continue
        p=$(compare -metric PSNR "$wine_frame" "$f" null: 2>&1 | awk '{ print $1 }' || true)
        [ "$p" = inf ] && p=99
        case "$p" in '' | *[!0-9.]*) p=0 ;; esac
        echo "$p $i $f"
        i=$((i + 1))
    done | sort -g | tail -1
}

coarse=4
from=$((tick - 300))
run coarse "$from" $coarse 81
read -r psnr index file < <(best coarse) || true
if [ -z "${file:-}" ]; then
    echo "wine-psnr: our program saved no capture to compare (see $out/coarse.log)" >&2
    exit 1
fi
# Around the best coarse frame, a millisecond apart.
run fine $((from + index * coarse - coarse - 2)) 1 $((2 * coarse + 5))
read -r fine_psnr fine_index fine_file < <(best fine) || true
if [ -n "${fine_file:-}" ] && awk -v a="$fine_psnr" -v b="$psnr" 'BEGIN { exit !(a > b) }'; then
    psnr=$fine_psnr
    file=$fine_file
fi
cp "$file" "$out/ours.bmp"
echo "PSNR Wine against ours at the same scene time: $psnr dB (Wine's capture seen at tick $tick;" \
    "ours: $out/ours.bmp)"
awk -v a="$psnr" -v f="$floor" 'BEGIN { exit !(a >= f) }' || {
    echo "wine-psnr: below the floor of $floor dB" >&2
    exit 1
}
