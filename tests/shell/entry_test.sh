#!/bin/bash
# The program as a Linux command: --help, -h and --version answer and exit 0 before anything
# starts; a display that is named but cannot be opened is one line naming it and exit 1; a run
# that falls back to headless without AUTOKILL says so once, naming where captures go.
# Usage: entry_test.sh path/to/glimmerine
demo="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset PLATFORM_BACKEND
export PLATFORM_VSYNC=0 PLATFORM_CLOCK=virtual:16 PLATFORM_REGISTRY="$work/none.reg"
failed=0
fail() {
    echo "FAIL: $*"
    echo "--- stdout"; cat "$work/out"; echo "--- stderr"; cat "$work/err"
    failed=1
}

# arguments | exit status | text standard output must hold
answers=(
    "--help|0|PLATFORM_SCREEN=WxHxBPP"
    "-h|0|CAPTURE_DIR=dir"
    "FULLSCREEN --help|0|Usage: glimmerine"
    "--version|0|glimmerine "
)
for c in "${answers[@]}"; do
    IFS='|' read -r args want text <<<"$c"
    # shellcheck disable=SC2086
    env -u DISPLAY timeout 20 "$demo" $args >"$work/out" 2>"$work/err"
    status=$?
    [ "$status" = "$want" ] || fail "$args: status $status, expected $want"
    grep -qF -- "$text" "$work/out" || fail "$args: standard output lacks '$text'"
    [ -s "$work/err" ] && fail "$args: something on standard error"
done

# A display nobody answers at: the first number from 90 without an X server's socket or lock.
# (A failed attempt leaves a leak inside the system's D-Bus library, which is not ours to fix:
# the sanitizer build is not asked about leaks here.)
n=90
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
DISPLAY=:$n ASAN_OPTIONS=detect_leaks=0 timeout 20 "$demo" AUTOKILL >"$work/out" 2>"$work/err"
status=$?
[ "$status" = 1 ] || fail "DISPLAY=:$n: status $status, expected 1"
[ "$(wc -l <"$work/err")" = 1 ] || fail "DISPLAY=:$n: not one line on standard error"
grep -qF "DISPLAY=:$n cannot be opened" "$work/err" || fail "DISPLAY=:$n: the display is not named"

# Headless for want of a display: without AUTOKILL it says so (the run is ended from outside),
# with AUTOKILL it stays quiet.
env -u DISPLAY timeout 3 "$demo" CAPTURE_DIR="$work/shots" >"$work/out" 2>"$work/err"
[ "$(grep -c 'running headless' "$work/err")" = 1 ] || fail "headless: not said once"
grep -qF "captures (CAPTURE=n) go to $work/shots" "$work/err" || fail "headless: no capture folder"
env -u DISPLAY timeout 60 "$demo" AUTOKILL >"$work/out" 2>"$work/err"
status=$?
[ "$status" = 43 ] || fail "AUTOKILL: status $status, expected 43 (555)"
grep -q 'running headless' "$work/err" && fail "AUTOKILL: the headless note was written"

exit $failed
