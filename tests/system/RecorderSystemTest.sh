#!/usr/bin/env bash
# The real program under Xvfb against the sound server: with a 1 kHz tone playing into the null
# sink whose monitor is the default input, press R, wait 4 s, press Space, and find a recording of
# 4 s of that tone. Leaves a screenshot of the window in the build folder.
#   RecorderSystemTest.sh PROGRAM PLAY_TONE MEASURE SCREENSHOT
set -uo pipefail
PROGRAM="$1" PLAY_TONE="$2" MEASURE="$3" SHOT="$4"
source "$(dirname "${BASH_SOURCE[0]}")/desktop_session.sh"
start_desktop_session

# The tone plays before the recorder listens: an idle null sink needs two seconds to follow it.
"$PLAY_TONE" lutem_null 1000 14 &
session_owns $!
sleep 2.5
(cd "$WORK/cwd" && exec "$PROGRAM") >"$WORK/app.log" 2>&1 &
APP=$!
session_owns $APP
wait_for_window "$APP" "LuTem MP3 Recorder" 15 || fail "the main window did not appear"
xdotool windowfocus --sync "$WID" 2>/dev/null
sleep 0.5
xdotool key r
sleep 4
import -window "$WID" "$SHOT" 2>/dev/null || echo "note: no screenshot"
xdotool key space
sleep 1.5

mapfile -t FILES < <(recordings)
[ "${#FILES[@]}" -eq 1 ] || fail "expected one recording, found ${#FILES[@]}"
# Seconds without tone count against the length: the tone itself can falter on a loaded machine
# (its player keeps a short buffer), and what the recorder made up would be silence too.
check_tone "${FILES[0]}" 3.5 4.5 || fail "wanted 4 s +- 0.5 of a 1 kHz tone"
[ -f "$WORK/cwd/prefs.ini" ] && fail "prefs.ini was written at start-up"
quit_app "$APP" "$WORK/app.log"
[ "$failures" -eq 0 ] || fail "the program did not end cleanly"
echo "1 passed, 0 failed"
