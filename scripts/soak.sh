#!/usr/bin/env bash
# Soak run of the demo, headless: FRAMES frames on the virtual clock while a script re-creates
# the device RECREATIONS times (device switches, full screen and back, window resizes, display
# changes), sampling the process's resident memory and open descriptors as it goes, and the
# platform's counts of live windows, menus, GDI objects, DCs, surfaces and textures (the script's
# `counts` event, written to the debug output).
# Not part of the test suite: it takes long.
#
#   scripts/soak.sh [FRAMES [RECREATIONS]]     (defaults 100000 and 1000)
#
# Passes when the program ends by its AUTOKILL limit, the memory of the last quarter of the
# run is no higher than that of the second quarter plus SOAK_RSS_SLACK_KB (default 2048), and
# neither the open descriptors nor any count of live objects grows (the highest of the last
# quarter against the highest of the second). Samples go to out/soak/samples.txt, the program's debug
# output to out/soak/debug.txt.
set -euo pipefail
cd "$(dirname "$0")/.."

frames=${1:-100000}
recreations=${2:-1000}
slack=${SOAK_RSS_SLACK_KB:-2048}
out=out/soak
mkdir -p "$out"

cmake --preset release >/dev/null
cmake --build --preset release --target glimmerine >/dev/null
program=build/release/glimmerine

# The events: one re-creation every `step` milliseconds of virtual time (16 ms a frame).
# Menu command numbers are the shell's: devices from 29820, full screen 49809.
script="$out/script.txt"
step=$(( frames * 16 / (recreations + 1) ))
{
    echo "# soak: $recreations device re-creations over $frames frames"
    for ((i = 0; i < recreations; i++)); do
        t=$(( (i + 1) * step ))
        case $(( i % 5 )) in
            0) echo "$t command $(( 29820 + (i / 5) % 3 ))" ;;
            1) echo "$t command 49809" ;; # full screen
            2) echo "$t command 49809" ;; # and back
            3) if (( (i / 5) % 2 )); then echo "$t resize 640 480"; else echo "$t resize 400 300"; fi ;;
            4) if (( (i / 5) % 2 )); then echo "$t display 1280 1024 32"; else echo "$t display 1024 768 16"; fi ;;
        esac
    done
    # The live objects, 400 times over the run.
    for ((i = 1; i <= 400; i++)); do
        echo "$(( frames * 16 * i / 401 )) counts"
    done
} > "$script"

samples="$out/samples.txt"
echo "# seconds rss_kb descriptors" > "$samples"
PLATFORM_BACKEND=headless PLATFORM_CLOCK=virtual:16 PLATFORM_VSYNC=0 \
    PLATFORM_REGISTRY=/nonexistent/registry.reg PLATFORM_SCRIPT="$script" \
    PLATFORM_DEBUG_LOG="$out/debug.txt" \
    "$program" -AUTOKILL_TIME="$frames" &
pid=$!
start=$SECONDS
while kill -0 "$pid" 2>/dev/null; do
    rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
    fds=$(ls "/proc/$pid/fd" 2>/dev/null | wc -l || true)
    [ -n "$rss" ] && echo "$(( SECONDS - start )) $rss $fds" >> "$samples"
    sleep 2
done
status=0
wait "$pid" || status=$?

fail=0
# AUTOKILL ends with exit code 555, which a Linux exit status (8 bits) shows as 43.
if [ "$status" -ne 43 ]; then
    echo "soak: the program ended with status $status, not by AUTOKILL"
    fail=1
fi
grep -q "AUTOKILL : $(( frames + 1 )) frames elapsed" "$out/debug.txt" ||
    { echo "soak: the run did not reach $frames frames"; fail=1; }

# Quarters of the samples: the second quarter (after start-up) against the last.
read -r n q2rss q4rss q2fd q4fd < <(awk '!/^#/ { s[n] = $2; f[n] = $3; n++ }
    END {
        a = int(n / 4); b = int(n / 2); c = int(3 * n / 4)
        for (i = a; i < b; i++) { if (s[i] > r2) r2 = s[i]; if (f[i] > f2) f2 = f[i] }
        for (i = c; i < n; i++) { if (s[i] > r4) r4 = s[i]; if (f[i] > f4) f4 = f[i] }
        print n, r2 + 0, r4 + 0, f2 + 0, f4 + 0
    }' "$samples")
echo "soak: $frames frames, $recreations re-creations, $n samples"
echo "soak: resident memory, highest of the second quarter ${q2rss} kB, of the last ${q4rss} kB"
echo "soak: open descriptors, second quarter ${q2fd}, last ${q4fd}"
if [ "$n" -lt 8 ]; then
    echo "soak: too few samples to compare"
    fail=1
elif [ "$q4rss" -gt $(( q2rss + slack )) ]; then
    echo "soak: resident memory grew by $(( q4rss - q2rss )) kB"
    fail=1
fi
if [ "$n" -ge 8 ] && [ "$q4fd" -gt "$q2fd" ]; then
    echo "soak: open descriptors grew"
    fail=1
fi
# The live-object counts: "Platform : live objects: windows 1, menus 3, ..." lines.
counts="$out/counts.txt"
grep -o "live objects: .*" "$out/debug.txt" | sed 's/^live objects: //' > "$counts" || true
lines=$(wc -l < "$counts")
echo "soak: $lines counts of live objects"
if [ "$lines" -lt 8 ]; then
    echo "soak: too few counts of live objects"
    fail=1
else
    while read -r kind q2 q4; do
        echo "soak: live $kind, second quarter ${q2}, last ${q4}"
        if [ "$q4" -gt "$q2" ]; then
            echo "soak: live $kind grew"
            fail=1
        fi
    done < <(awk -F', ' '{ for (i = 1; i <= NF; i++) { k = $i; sub(/ [0-9]+$/, "", k);
                                                    v = $i; sub(/.* /, "", v); c[NR, k] = v;
                                                    if (!(k in seen)) { seen[k] = 1; order[++m] = k } } }
        END {
            a = int(NR / 4); b = int(NR / 2); q = int(3 * NR / 4)
            for (j = 1; j <= m; j++) {
                k = order[j]; r2 = 0; r4 = 0
                for (i = a + 1; i <= b; i++) if (c[i, k] + 0 > r2) r2 = c[i, k] + 0
                for (i = q + 1; i <= NR; i++) if (c[i, k] + 0 > r4) r4 = c[i, k] + 0
                gsub(/ /, "_", k); print k, r2, r4
            }
        }' "$counts")
fi
failures=$(grep -ciE "failed|error|unable" "$out/debug.txt" || true)
if [ "$failures" -gt 0 ]; then
    echo "soak: $failures failure lines in the debug output:"
    grep -iE "failed|error|unable" "$out/debug.txt" | sort | uniq -c | head -20
    fail=1
fi
[ "$fail" = 0 ] && echo "soak: passed"
exit "$fail"
