#!/usr/bin/env bash
# CPU and memory of the real recorder under Xvfb with a private sound server and noise playing
# into its null sink: while it waits (monitoring the input, meter moving), while its window is
# hidden (unmapped, as a minimised window is), while it records at 192 kbit/s (the file put on the
# disk every second), or while it plays a 128 kbit/s recording.
#   bench/recorder_cpu.sh [waiting|hidden|recording|playing] [seconds]   default: waiting, 30 s
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"
ensure_packages xvfb xdotool pulseaudio pulseaudio-utils
MODE="${1:-waiting}"
SECONDS_TO_MEASURE="${2:-30}"
PROGRAM="$BUILD_ROOT/release/src/app/lutem-mp3-recorder"
[ -x "$PROGRAM" ] || { say "build first: scripts/test"; exit 1; }
WORK="$(mktemp -d)"
cleanup() {
    for p in ${APP:-} ${PLAYER:-} ${XVFB:-}; do kill "$p" 2>/dev/null || true; done
    stop_sound_server
    rm -rf "$WORK"
}
trap cleanup EXIT
start_sound_server
pacat --latency-msec=200 -d lutem_null </dev/urandom &
PLAYER=$!
Xvfb :71 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
XVFB=$!
export DISPLAY=:71
sleep 2.5
FOLDER="$WORK/home/Documents/LuTem mp3 Recordings"
mkdir -p "$FOLDER" "$WORK/runtime"
if [ "$MODE" = playing ]; then
    # Five minutes at 128 kbit/s, the only recording of the list.
    "$BUILD_ROOT/release/bench/long_recording_bench" 0.0834 "$FOLDER/enr2026-12-15-10-00-00.mp3" >/dev/null
fi
chmod 700 "$WORK/runtime"
printf '[QualityRecord]\nQuality=2\n' >"$WORK/prefs.ini"
(cd "$WORK" && HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/runtime" exec "$PROGRAM") >/dev/null 2>&1 &
APP=$!
sleep 5 # splash, start-up, monitoring running
WINDOWS="$(xdotool search --onlyvisible --name "LuTem MP3 Recorder")"
WID="${WINDOWS%%$'\n'*}"
xdotool windowfocus --sync "$WID"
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
ticks() { awk '{print $14 + $15}' "/proc/$APP/stat"; }
HZ=$(getconf CLK_TCK)
before=$(ticks)
sleep "$SECONDS_TO_MEASURE"
after=$(ticks)
rss=$(awk '/VmRSS/ {print $2}' "/proc/$APP/status")
awk -v t=$((after - before)) -v hz="$HZ" -v s="$SECONDS_TO_MEASURE" -v rss="$rss" -v m="$MODE" 'BEGIN {
    printf "%s: %.2f %% of one core over %d s; resident memory %.1f MiB\n",
        m, 100 * t / hz / s, s, rss / 1024 }'
if [ "$MODE" = recording ]; then
    xdotool key space
    sleep 1
    ls -l "$FOLDER"
fi
