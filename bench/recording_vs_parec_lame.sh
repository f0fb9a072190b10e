#!/usr/bin/env bash
# Recording at 128 kbit/s, side by side in one run: the recorder (its window shown under Xvfb, the
# meter and the time moving) against `parec | lame -r -b 128 -` recording the same source of the
# same private sound server (looped speech made with espeak-ng playing into its null sink;
# LUTEM_BENCH_INPUT=tone: a steady tone instead). Each round measures one, then the
# other, for the same time; CPU is user + system time of the processes over that time.
#   bench/recording_vs_parec_lame.sh [seconds per measure, default 30] [rounds, default 3]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"
ensure_packages xvfb xdotool pulseaudio pulseaudio-utils lame
source "$(dirname "${BASH_SOURCE[0]}")/recorder_session.sh"
SECONDS_TO_MEASURE="${1:-30}"
ROUNDS="${2:-3}"
PLAY_TONE="$BUILD_ROOT/release/tests/system/play_tone"
[ -x "$PLAY_TONE" ] || { say "build first: scripts/test"; exit 1; }
start_desktop
if [ "${LUTEM_BENCH_INPUT:-speech}" = tone ]; then
    "$PLAY_TONE" lutem_null 1000 100000 >/dev/null 2>&1 &
    BENCH_PIDS+=($!)
else
    play_speech lutem_null
fi
printf '[QualityRecord]\nQuality=1\n' >"$WORK/prefs.ini"

measure_parec_lame() {
    # A pipe of two processes started apart, so that each one's PID is known.
    mkfifo "$WORK/pcm"
    parec -d lutem_null.monitor --format=s16le --rate=44100 --channels=2 >"$WORK/pcm" &
    PAREC=$!
    lame --quiet -r -b 128 - "$WORK/parec.mp3" <"$WORK/pcm" 2>/dev/null &
    LAME=$!
    sleep 2
    local before after
    before=$(ticks "$PAREC" "$LAME")
    sleep "$SECONDS_TO_MEASURE"
    after=$(ticks "$PAREC" "$LAME")
    kill "$PAREC" 2>/dev/null || true
    wait "$PAREC" "$LAME" 2>/dev/null || true
    PAREC= LAME=
    rm -f "$WORK/pcm"
    percent $((after - before)) "$SECONDS_TO_MEASURE"
}

ours=() theirs=()
for round in $(seq "$ROUNDS"); do
    o=$(recorder_recording_cpu "$SECONDS_TO_MEASURE")
    t=$(measure_parec_lame)
    ours+=("$o") theirs+=("$t")
    printf 'round %d: recorder %s %%   parec | lame %s %% of one core over %d s\n' "$round" "$o" "$t" \
        "$SECONDS_TO_MEASURE"
done
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
mo=$(median "${ours[@]}")
mt=$(median "${theirs[@]}")
awk -v o="$mo" -v t="$mt" 'BEGIN {
    printf "median: recorder %.2f %%, parec | lame %.2f %%, ratio recorder / (parec | lame) %.2f\n",
        o, t, o / t }'
