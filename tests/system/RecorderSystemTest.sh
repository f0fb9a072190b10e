#!/usr/bin/env bash
# The real program under Xvfb against the sound server: with a 1 kHz tone playing into the null
# sink whose monitor is the default input, press R, wait 4 s, press Space, and find a recording of
# 4 s of that tone. Leaves a screenshot of the window in the build folder.
#   RecorderSystemTest.sh PROGRAM PLAY_TONE MEASURE SCREENSHOT
set -uo pipefail
PROGRAM="$1" PLAY_TONE="$2" MEASURE="$3" SHOT="$4"

skip_or_fail() {
    if [ "${LUTEM_REQUIRE_PULSE:-}" = 1 ]; then echo "FAIL: $*"; exit 1; fi
    echo "SKIP: $* (install xvfb, xdotool, imagemagick and pulseaudio; scripts/test does)"
    exit 0
}
for tool in Xvfb xdotool import pactl; do
    command -v "$tool" >/dev/null || skip_or_fail "$tool is missing"
done
pactl info >/dev/null 2>&1 || skip_or_fail "no sound server"

WORK="$(mktemp -d)"
DISPLAY_NUMBER=$((90 + $$ % 100))
cleanup() {
    [ -n "${APP:-}" ] && kill "$APP" 2>/dev/null
    [ -n "${TONE:-}" ] && kill "$TONE" 2>/dev/null
    [ -n "${XVFB:-}" ] && kill "$XVFB" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

Xvfb ":$DISPLAY_NUMBER" -screen 0 1024x768x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
XVFB=$!
export DISPLAY=":$DISPLAY_NUMBER"
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done

mkdir -p "$WORK/home/Documents" "$WORK/cwd" "$WORK/runtime"
chmod 700 "$WORK/runtime"
# The tone plays before the recorder listens: an idle null sink needs two seconds to follow it.
"$PLAY_TONE" lutem_null 1000 14 &
TONE=$!
sleep 2.5
(cd "$WORK/cwd" && HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/runtime" exec "$PROGRAM") \
    >"$WORK/app.log" 2>&1 &
APP=$!
WID=$(timeout 15 xdotool search --sync --onlyvisible --name "LuTem MP3 Recorder" | head -n 1)
[ -n "$WID" ] || { echo "FAIL: the main window did not appear"; cat "$WORK/app.log"; exit 1; }
xdotool windowfocus --sync "$WID" 2>/dev/null
sleep 0.5
xdotool key r
sleep 4
import -window "$WID" "$SHOT" 2>/dev/null || echo "note: no screenshot"
xdotool key space
sleep 1.5

FOLDER="$WORK/home/Documents/LuTem mp3 Recordings"
mapfile -t FILES < <(find "$FOLDER" -name 'enr*.mp3' 2>/dev/null)
[ "${#FILES[@]}" -eq 1 ] || { echo "FAIL: expected one recording, found ${#FILES[@]}"; cat "$WORK/app.log"; exit 1; }
RESULT=$("$MEASURE" "${FILES[0]}") || { echo "FAIL: $RESULT"; exit 1; }
echo "recording: $(basename "${FILES[0]}"): $RESULT"
read -r SECONDS_RECORDED FREQUENCY <<<"$RESULT"
awk -v s="$SECONDS_RECORDED" -v f="$FREQUENCY" 'BEGIN {
    ok = (s >= 3.5 && s <= 4.5 && f >= 995 && f <= 1005);
    if (!ok) print "FAIL: wanted 4 s +- 0.5 of a 1 kHz tone";
    exit ok ? 0 : 1 }' || exit 1
[ -f "$WORK/cwd/prefs.ini" ] && { echo "FAIL: prefs.ini was written at start-up"; exit 1; }
echo "1 passed, 0 failed"
