#!/usr/bin/env bash
# A recording cut by kill -9 is finished at the next start: the real program under Xvfb against the
# private sound server, a tone playing; Record, M after 2 s, kill -9 after 5 s, start again. Within
# 10 s of the window the file ends with its ID3v1 block, decodes to the tone and holds the marker
# as a chapter, and a message says so.
#   CrashRecoveryTest.sh PROGRAM PLAY_TONE MEASURE
set -uo pipefail
PROGRAM="$1" PLAY_TONE="$2" MEASURE="$3"
source "$(dirname "${BASH_SOURCE[0]}")/desktop_session.sh"
start_desktop_session

has_tag() { [ "$(tail -c 128 "$1" | head -c 3)" = TAG ]; }

"$PLAY_TONE" lutem_null 1000 60 &
session_owns $!
sleep 2.5
launch_recorder "$WORK/first.log"
sleep 0.5
xdotool key r
sleep 2
xdotool key m
sleep 3
kill -9 "$APP"
expect_exit "$APP" "$WORK/first.log" KILL
FILE="$(recordings)"
check "one file is left" test -n "$FILE"
lacks_tag() { ! has_tag "$1"; }
check "the killed recorder left it without its end" lacks_tag "$FILE"

launch_recorder "$WORK/app.log"
SHOWN="$(now)"
for _ in $(seq 100); do has_tag "$FILE" && break; sleep 0.1; done
TAGGED="$(now)"
check "within 10 s of the window the file ends with its ID3v1 block" has_tag "$FILE"
awk -v a="$SHOWN" -v b="$TAGGED" 'BEGIN { printf "  finished %.1f s after the window\n", b - a }'
check "it decodes to about 5 s of the 1 kHz tone" check_tone "$FILE" 4.0
chapters="$(ffprobe -v error -show_entries chapter=start_time,end_time:chapter_tags=title \
    -show_entries format=duration -of csv=p=0 "$FILE" 2>&1)"
check "the marker dropped before the crash is its chapter (ffprobe: $(echo $chapters))" \
    awk -F, '/Repère 1$/ { s = $1; e = $2; n++ } NF == 1 { d = $1 }
             END { exit !(n == 1 && s >= 1 && s <= 4 && e - d < 0.1 && d - e < 0.1) }' \
    <<<"$chapters"
check "a message tells what was finished, with its length" \
    wait_for_message "$(basename "$FILE") (00:00:0" 10

quit_app "$APP" "$WORK/app.log"

[ "$failures" -eq 0 ] || exit 1
echo "the recording cut by kill -9 was finished at the next start"
