#!/usr/bin/env bash
# The start-up repair of a recording a crash cut, measured on the real recorder: a cut recording of
# MEGABYTES (1500 by default: 17 hours at 192 kbit/s) and its journal entry, then the recorder
# started under Xvfb; prints how long after the start the file was finished (it ends with its
# ID3v1 block), whether the window was up meanwhile, and the recorder's peak resident memory.
#   bench/repair_memory.sh [MEGABYTES]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"
source "$ROOT/bench/recorder_session.sh"
MB="${1:-1500}"
TOOL="$BUILD_ROOT/release/bench/left_over_recording"
[ -x "$TOOL" ] || { say "build first: scripts/test"; exit 1; }
start_desktop
FILE="$FOLDER/enr2026-12-15-10-00-00.mp3"
HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/runtime" "$TOOL" "$FILE" "$MB"
say "a cut recording of $(du -h --apparent-size "$FILE" | cut -f1) and its journal entry"
sync
has_tag() { [ "$(tail -c 128 "$FILE" | head -c 3)" = TAG ]; }
START="${EPOCHREALTIME/,/.}"
(cd "$WORK" && HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/runtime" exec "$PROGRAM") \
    >"$WORK/app.log" 2>&1 &
APP=$!
WINDOW=
for _ in $(seq 1200); do
    [ -z "$WINDOW" ] && xdotool search --onlyvisible --name "LuTem MP3 Recorder" >/dev/null 2>&1 &&
        WINDOW="${EPOCHREALTIME/,/.}"
    has_tag && break
    sleep 0.1
done
DONE="${EPOCHREALTIME/,/.}"
has_tag || { say "the file was not finished within 120 s"; exit 1; }
sleep 4 # the window and its list settle
PEAK_KB=$(awk '/VmHWM/ {print $2}' "/proc/$APP/status")
stop_recorder
awk -v s="$START" -v d="$DONE" -v w="${WINDOW:-0}" -v k="$PEAK_KB" -v mb="$MB" 'BEGIN {
    printf "repaired a %d MB recording %.2f s after the start", mb, d - s
    if (w > 0) printf " (a window was up %.2f s after the start)", w - s
    printf "\npeak resident memory of the recorder: %.1f MB\n", k / 1024 }'
