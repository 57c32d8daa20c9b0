#!/usr/bin/env bash
# PSNR between a capture the Windows build made under Wine and our platform's frame at the
# same scene time. The scene turns with GetTickCount; TICK is about when Wine's capture was
# taken (its frame came a little before). Ours runs headless on the virtual clock and saves a
# capture (scripted F12) every STEP ms over the window before TICK; the best match is the
# frame at the same time. Prints the PSNR and fails below a floor no blank or garbled frame
# reaches.
#     scripts/wine-psnr.sh WINE_CAPTURE.bmp TICK OUT_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
wine_frame=$1
tick=$2
out=$3
ours=build/release/glimmerine
floor=30
step=4
before=300 # how long before TICK Wine's frame may have been drawn
after=20

size=$(identify -format '%wx%h' "$wine_frame")
width=${size%x*}
height=${size#*x}
mkdir -p "$out/captures"
rm -f "$out"/captures/*

# The program starts `lead` ms before the window, so that its first frames are behind it.
lead=1000
start=$((tick - before - lead))
{
    echo "# F12 every $step ms from $((tick - before)) to $((tick + after))"
    echo "$lead key F12"
    for _ in $(seq $(((before + after) / step))); do
        echo "+$step key F12"
    done
} >"$out/keys.script"
frames=$(((lead + before + after) / step + 20))
# The program splits its command line at blanks and '-': the capture folder is given relative.
program=$(pwd)/$ours
(cd "$out" && PLATFORM_BACKEND=headless PLATFORM_SCREEN=1024x768x32 PLATFORM_VSYNC=0 \
    PLATFORM_CLOCK="virtual:$step@$start" PLATFORM_SCRIPT=keys.script \
    PLATFORM_REGISTRY=none.reg PLATFORM_DEBUG_LOG=ours.log \
    "$program" AUTOKILL_TIME=$frames WIDTH="$width" HEIGHT="$height" CAPTURE_DIR=captures \
    >/dev/null 2>&1) || true

best=""
best_file=""
for f in "$out"/captures/*.bmp; do
    [ -f "$f" ] || continue
    p=$(compare -metric PSNR "$wine_frame" "$f" null: 2>&1 | awk '{ print $1 }' || true)
    case "$p" in
        inf) p=99 ;;
        '' | *[!0-9.]*) continue ;;
    esac
    if [ -z "$best" ] || awk -v a="$p" -v b="$best" 'BEGIN { exit !(a > b) }'; then
        best=$p
        best_file=$f
    fi
done
count=$(ls "$out"/captures | wc -l)
if [ -z "$best" ]; then
    echo "wine-psnr: none of our $count captures could be compared with $wine_frame" >&2
    exit 1
fi
cp "$best_file" "$out/ours.bmp"
echo "PSNR Wine against ours at the same scene time: $best dB (best of $count frames $step ms apart)"
awk -v a="$best" -v f="$floor" 'BEGIN { exit !(a >= f) }' || {
    echo "wine-psnr: below the floor of $floor dB" >&2
    exit 1
}
