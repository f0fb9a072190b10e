#!/usr/bin/env bash
# CPU of the real recorder while it records at 128 kbit/s, under Xvfb with a private sound server:
# first one input alone, then the same input with what the computer plays added ("Enregistrer
# aussi le son de l'ordinateur"). The input is a microphone's stand-in (a source remapped from a
# null sink's monitor) and the default output another null sink; noise plays into both.
#   bench/mix_cpu.sh [seconds]      default: 30 s for each
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"
ensure_packages xvfb xdotool pulseaudio pulseaudio-utils
source "$(dirname "${BASH_SOURCE[0]}")/recorder_session.sh"
SECONDS_TO_MEASURE="${1:-30}"
pactl load-module module-null-sink sink_name=lutem_mic rate=44100 channels=2 >/dev/null
pactl load-module module-remap-source master=lutem_mic.monitor source_name=lutem_micro \
    source_properties=device.description=LutemMicro >/dev/null
pacat --latency-msec=200 -d lutem_mic </dev/urandom &
BENCH_PIDS+=($!)
pacat --latency-msec=200 -d lutem_null </dev/urandom &
BENCH_PIDS+=($!)
start_desktop

# measure ADD_PLAYBACK: the percentage of one core the recorder used while recording.
measure() {
    printf '[QualityRecord]\nQuality=1\n[Input]\nName=LutemMicro (LutemMicro)\nAddPlayback=%s\n' \
        "$1" >"$WORK/prefs.ini"
    recorder_recording_cpu "$SECONDS_TO_MEASURE"
}

single=$(measure 0)
mixed=$(measure 1)
awk -v a="$single" -v b="$mixed" -v s="$SECONDS_TO_MEASURE" 'BEGIN {
    printf "recording at 128 kbit/s over %d s: one input %.2f %% of one core, with the computer'"'"'s sound %.2f %% (%.2f times)\n",
        s, a, b, (a > 0 ? b / a : 0) }'
ls -l "$FOLDER"
