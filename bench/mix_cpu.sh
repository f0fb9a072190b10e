#!/usr/bin/env bash
# CPU of the real recorder while it records at 128 kbit/s, under Xvfb with a private sound server:
# first one input alone, then the same input with what the computer plays added ("Enregistrer
# aussi le son de l'ordinateur"). The input is a microphone's stand-in (a source remapped from a
# null sink's monitor) and the default output another null sink; noise plays into both.
#   bench/mix_cpu.sh [seconds]      default: 30 s for each
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"
ensure_packages xvfb xdotool pulseaudio pulseaudio-utils
SECONDS_TO_MEASURE="${1:-30}"
PROGRAM="$BUILD_ROOT/release/src/app/lutem-mp3-recorder"
[ -x "$PROGRAM" ] || { say "build first: scripts/test"; exit 1; }
WORK="$(mktemp -d)"
cleanup() {
    for p in ${APP:-} ${NOISE_MIC:-} ${NOISE_OUT:-} ${XVFB:-}; do kill "$p" 2>/dev/null || true; done
    stop_sound_server
    rm -rf "$WORK"
}
trap cleanup EXIT
start_sound_server
pactl load-module module-null-sink sink_name=lutem_mic rate=44100 channels=2 >/dev/null
pactl load-module module-remap-source master=lutem_mic.monitor source_name=lutem_micro \
    source_properties=device.description=LutemMicro >/dev/null
pacat --latency-msec=200 -d lutem_mic </dev/urandom &
NOISE_MIC=$!
pacat --latency-msec=200 -d lutem_null </dev/urandom &
NOISE_OUT=$!
Xvfb :72 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
XVFB=$!
export DISPLAY=:72
sleep 2.5
FOLDER="$WORK/home/Documents/LuTem mp3 Recordings"
mkdir -p "$FOLDER" "$WORK/runtime"
chmod 700 "$WORK/runtime"
HZ=$(getconf CLK_TCK)
ticks() { awk '{print $14 + $15}' "/proc/$APP/stat"; }

# measure ADD_PLAYBACK: sets RESULT to the percentage of one core the recorder used while
# recording.
measure() {
    printf '[QualityRecord]\nQuality=1\n[Input]\nName=LutemMicro (LutemMicro)\nAddPlayback=%s\n' \
        "$1" >"$WORK/prefs.ini"
    (cd "$WORK" && HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/runtime" exec "$PROGRAM") \
        >/dev/null 2>&1 &
    APP=$!
    sleep 5 # splash, start-up, monitoring running
    local windows wid before after
    windows="$(xdotool search --onlyvisible --name "LuTem MP3 Recorder")"
    wid="${windows%%$'\n'*}"
    xdotool windowfocus --sync "$wid"
    xdotool key r
    sleep 1
    before=$(ticks)
    sleep "$SECONDS_TO_MEASURE"
    after=$(ticks)
    xdotool key space
    sleep 1
    kill "$APP"
    wait "$APP" 2>/dev/null || true
    APP=
    RESULT=$(awk -v t=$((after - before)) -v hz="$HZ" -v s="$SECONDS_TO_MEASURE" \
        'BEGIN { printf "%.2f", 100 * t / hz / s }')
}

measure 0
single=$RESULT
measure 1
mixed=$RESULT
awk -v a="$single" -v b="$mixed" -v s="$SECONDS_TO_MEASURE" 'BEGIN {
    printf "recording at 128 kbit/s over %d s: one input %.2f %% of one core, with the computer'"'"'s sound %.2f %% (%.2f times)\n",
        s, a, b, (a > 0 ? b / a : 0) }'
ls -l "$FOLDER"
