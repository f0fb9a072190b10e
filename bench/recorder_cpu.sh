#!/usr/bin/env bash
# CPU and memory of the real recorder under Xvfb with a private sound server and looped speech
# (espeak-ng) playing into its null sink (LUTEM_BENCH_INPUT=noise: noise instead): while it waits (monitoring the input, meter moving), while its window is
# hidden (unmapped, as a minimised window is), while it records at 192 kbit/s (the file put on the
# disk every second), or while it plays a 128 kbit/s recording. LUTEM_BENCH_PREFS: more lines for
# its prefs.ini ('[Recording]\nNoiseReduction=1\n'); the input is then a microphone remapped from
# the null sink's monitor (noise reduction leaves what an output plays alone).
#   bench/recorder_cpu.sh [waiting|hidden|recording|playing] [seconds]   default: waiting, 30 s
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"
ensure_packages xvfb xdotool pulseaudio pulseaudio-utils
source "$(dirname "${BASH_SOURCE[0]}")/recorder_session.sh"
MODE="${1:-waiting}"
SECONDS_TO_MEASURE="${2:-30}"
start_desktop
if [ "${LUTEM_BENCH_INPUT:-speech}" = noise ]; then
    pacat --latency-msec=200 -d lutem_null </dev/urandom &
    BENCH_PIDS+=($!)
else
    play_speech lutem_null
fi
if [ "$MODE" = playing ]; then
    # Five minutes at 128 kbit/s, the only recording of the list.
    "$BUILD_ROOT/release/bench/long_recording_bench" 0.0834 "$FOLDER/enr2026-12-15-10-00-00.mp3" >/dev/null
fi
printf '[QualityRecord]\nQuality=2\n' >"$WORK/prefs.ini"
if [ -n "${LUTEM_BENCH_PREFS:-}" ]; then
    printf "$LUTEM_BENCH_PREFS" >>"$WORK/prefs.ini"
    pactl load-module module-remap-source master=lutem_null.monitor source_name=lutem_bench_mic \
        >/dev/null
    pactl set-default-source lutem_bench_mic
fi
start_recorder
if [ "$MODE" = recording ]; then
    xdotool key r
    sleep 1
elif [ "$MODE" = playing ]; then
    xdotool mousemove --window "$WID" 60 134 click 1 # the list's first entry
    sleep 1
elif [ "$MODE" = hidden ]; then
    xdotool windowunmap --sync "$WID"
    sleep 2
fi
before=$(ticks "$APP")
sleep "$SECONDS_TO_MEASURE"
after=$(ticks "$APP")
rss=$(awk '/VmRSS/ {print $2}' "/proc/$APP/status")
printf '%s: %s %% of one core over %d s; resident memory %s MiB\n' "$MODE" \
    "$(percent $((after - before)) "$SECONDS_TO_MEASURE")" "$SECONDS_TO_MEASURE" \
    "$(awk -v r="$rss" 'BEGIN { printf "%.1f", r / 1024 }')"
if [ "$MODE" = recording ]; then
    xdotool key space
    sleep 1
    ls -l "$FOLDER"
fi
