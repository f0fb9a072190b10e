#!/usr/bin/env bash
# Our MP3 sink against the lame command line on the same 60 s of stereo pink noise, 128 kbit/s CBR,
# default quality; both read the same WAV file. Prints the best of three runs of each and the ratio.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"
ensure_packages lame bc
BENCH="$BUILD_ROOT/release/bench/mp3_encode_bench"
[ -x "$BENCH" ] || { say "build first: scripts/test"; exit 1; }
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
"$BENCH" --make-noise "$WORK/noise.wav" 60

best() { # best wall time in seconds of three runs of a command
    local best=999999 t i
    for i in 1 2 3; do
        local start end
        start=$(date +%s.%N)
        "$@" >/dev/null 2>&1
        end=$(date +%s.%N)
        t=$(echo "$end - $start" | bc)
        if (( $(echo "$t < $best" | bc) )); then best=$t; fi
    done
    echo "$best"
}
ours=$(best "$BENCH" "$WORK/noise.wav" "$WORK/ours.mp3")
theirs=$(best lame --quiet -b 128 --cbr "$WORK/noise.wav" "$WORK/lame.mp3")
printf 'TMP3Out: %.3f s   lame: %.3f s   ours / lame: %.3f\n' "$ours" "$theirs" \
    "$(echo "$ours / $theirs" | bc -l)"
ls -l "$WORK/ours.mp3" "$WORK/lame.mp3" | awk '{print $5, $9}'
