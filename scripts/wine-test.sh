#!/usr/bin/env bash
# Runs the Windows build under Wine, a second implementation of Win32 and DirectX 7, in a
# private prefix under a temporary folder and on a private virtual X server:
#   - the conformance tests (tests/conformance) as a Windows program;
#   - glimmerine.exe: AUTOKILL ends with status 555; CAPTURE=n writes a BMP of the window's
#     size; F12 and F2 pressed on its window (xdotool) save a capture and turn the page;
#     Escape ends it with status 0;
#   - nothing is written outside the prefix and the temporary folder;
#   - the PSNR between Wine's capture and ours (build/release, virtual clock) at the same
#     scene time, printed, with a floor that a blank or garbled frame cannot reach.
# Expects scripts/cross-build.sh (and, for the PSNR, the release build) to have run.
# KEEP_WINE_TEST=1 keeps the temporary folder (captures, logs) for a look afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
win=build/windows
ours=build/release/glimmerine
for f in "$win/glimmerine.exe" "$win/tests/conformance/conformance_tests.exe"; do
    if [ ! -f "$f" ]; then
        echo "wine-test: $f is missing (run scripts/cross-build.sh)" >&2
        exit 1
    fi
done
for tool in wine wineserver Xvfb xdotool identify compare; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "wine-test: $tool is missing (run scripts/setup.sh)" >&2
        exit 1
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/glimmerine_wine.XXXXXX")
work=$(cd "$work" && pwd -P)
stamp="$work/started"
touch "$stamp"
ls -A "$HOME" | sort >"$work/home.before"
sleep 1 # a file written in the same second as the stamp still counts as newer below
export WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko prompts, no menu entries or file associations in the user's desktop.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

xvfb_pid=""
cleanup() {
    wineserver -k >/dev/null 2>&1 || true
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
    fi
    if [ "${KEEP_WINE_TEST:-0}" = 1 ]; then
        echo "wine-test: kept $work"
    else
        rm -rf "$work"
    fi
}
trap cleanup EXIT

# A private X server; -displayfd names a free display.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
export DISPLAY=":$(cat "$work/display")"

status=0
fail() {
    echo "wine-test: FAILED: $*" >&2
    status=1
}

echo "=== wine: prefix"
wineboot -i >"$work/wineboot.log" 2>&1
wineserver -w
# The program splits its command line at blanks and '-': the temporary folder is drive X:.
ln -s "$work" "$WINEPREFIX/dosdevices/x:"

echo "=== wine: conformance tests"
if ! (cd "$win/tests/conformance" && wine conformance_tests.exe) >"$work/conformance.log" 2>&1; then
    cat "$work/conformance.log"
    fail "conformance tests"
else
    grep -E '^\[  PASSED|^known Wine difference' "$work/conformance.log" | sort | uniq -c
fi

cd "$win"
echo "=== wine: AUTOKILL"
out=$( (wine cmd /c "glimmerine.exe AUTOKILL & echo status=%errorlevel%" 2>"$work/autokill.log" ||
       true) | tr -d '\r')
echo "$out" | grep -q '^status=555$' || fail "AUTOKILL ended with '$out', not status=555"

echo "=== wine: capture at a frame"
mkdir -p "$work/frame"
# The moment the capture appears gives the tick count of its frame: Wine's GetTickCount counts
# the milliseconds since the machine started, as /proc/uptime does.
wine glimmerine.exe AUTOKILL_TIME=40 CAPTURE=30 WIDTH=512 HEIGHT=384 \
    "CAPTURE_DIR=X:\\frame" >"$work/frame.log" 2>&1 &
frame_pid=$!
capture_ms=""
for _ in $(seq 6000); do
    if [ -s "$work/frame/SCREEN00.BMP" ] || [ -s "$work/frame/Screen00.bmp" ]; then
        capture_ms=$(awk '{ printf "%d", $1 * 1000 }' /proc/uptime)
        break
    fi
    kill -0 "$frame_pid" 2>/dev/null || break
    sleep 0.005
done
wait "$frame_pid" || true
frame=$(ls "$work"/frame/*.[bB][mM][pP] 2>/dev/null | head -1 || true)
if [ -z "$frame" ]; then
    fail "CAPTURE=30 wrote no capture"
else
    size=$(identify -format '%m %wx%h' "$frame" 2>/dev/null || echo invalid)
    case "$size" in BMP*" 512x384") ;; *) false ;; esac || fail "the capture is '$size', not a 512x384 BMP"
fi

echo "=== wine: keys"
mkdir -p "$work/keys"
wine cmd /c "glimmerine.exe CAPTURE_DIR=X:\\keys & echo status=%errorlevel%" \
    >"$work/keys.out" 2>"$work/keys.log" &
keys_pid=$!
wid=$(timeout 60 xdotool search --sync --onlyvisible --name 'GLIMMERINE' 2>/dev/null | head -1 || true)
captures() { ls "$work/keys" | wc -l; }
press() { # key, then wait until the captures number $2
    xdotool windowfocus --sync "$wid" key "$1"
    for _ in $(seq 100); do
        [ "$(captures)" -ge "$2" ] && return 0
        sleep 0.1
    done
    return 1
}
if [ -z "$wid" ]; then
    fail "no window of the program appeared"
else
    sleep 2 # the first frames
    press F12 1 || fail "F12 saved no capture"
    xdotool windowfocus --sync "$wid" key F2
    sleep 1
    press F12 2 || fail "F12 after F2 saved no second capture"
    xdotool windowfocus --sync "$wid" key Escape
fi
timeout 30 tail --pid="$keys_pid" -f /dev/null || kill "$keys_pid" 2>/dev/null || true
tr -d '\r' <"$work/keys.out" | grep -q '^status=0$' || fail "Escape did not end the program with status 0"
if [ "$(captures)" -ge 2 ]; then
    # F2 shows the next page's text: the text panel (the top 40 rows) changes.
    shots=("$work"/keys/*)
    convert "${shots[0]}" -crop 512x40+0+0 +repage "$work/page0.png"
    convert "${shots[1]}" -crop 512x40+0+0 +repage "$work/page1.png"
    changed=$(compare -metric AE -fuzz 25% "$work/page0.png" "$work/page1.png" null: 2>&1 || true)
    echo "pixels of the text panel changed by F2: $changed"
    [ "${changed%%.*}" -gt 200 ] 2>/dev/null || fail "F2 did not change the page"
fi
cd "$root"

echo "=== wine: nothing written outside the prefix and the temporary folder"
# The work tree (outside build/), what Wine writes into a home when it is let (a ~/.wine, menu
# entries, icons, file types, download caches), and no new entry at the top of the home.
# (Other programs of the same user may write elsewhere in the home meanwhile; those are not
# looked at.)
wine_homes=("$HOME/.wine" "$HOME/.local/share/applications" "$HOME/.local/share/icons"
            "$HOME/.local/share/mime" "$HOME/.local/share/desktop-directories"
            "$HOME/.config/menus" "$HOME/.cache/wine" "$HOME/Desktop" "$HOME/Documents")
written=$( (for d in "${wine_homes[@]}"; do
                [ -e "$d" ] && find "$d" -newer "$stamp"
            done
            find "$root" -xdev -newer "$stamp" -not -path "$root/build/*" -not -path "$root/.git/*" \
                -not -path "$root" -not -path "$work/*"
            ls -A "$HOME" | sort | comm -13 "$work/home.before" -) 2>/dev/null || true)
if [ -n "$written" ]; then
    echo "$written"
    fail "files written outside the prefix and the temporary folder"
fi

echo "=== wine: PSNR against our platform at the same scene time"
if [ -n "$frame" ] && [ -n "$capture_ms" ] && [ -x "$ours" ]; then
    bash scripts/wine-psnr.sh "$frame" "$capture_ms" "$work/ours" || fail "PSNR"
else
    echo "skipped (no capture from Wine or no release build)"
fi

exit $status
