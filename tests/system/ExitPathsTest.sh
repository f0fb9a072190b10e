#!/usr/bin/env bash
# Ways out of the program that do not go through its window: the X server kills its connection
# (xkill), and the display itself goes away (a compositor that crashed). The real program under
# Xvfb records a 1 kHz tone from a sound server of the test's own; each case checks that the
# program ends and leaves a finished file (its ID3v1 block) that holds the tone up to the loss.
# And a launch while the last recorder is on its way out waits for it and takes over.
#   ExitPathsTest.sh SOURCE_DIR PROGRAM PLAY_TONE MEASURE
set -uo pipefail
SOURCE_DIR="$1" PROGRAM="$2" PLAY_TONE="$3" MEASURE="$4"
source "$(dirname "${BASH_SOURCE[0]}")/desktop_session.sh"
source "$SOURCE_DIR/scripts/common.sh"
start_desktop_session
start_sound_server >/dev/null 2>&1 || skip_or_fail "cannot start a sound server of the test's own"
trap 'end_desktop_session; stop_sound_server' EXIT

between() { awk -v v="$1" -v lo="$2" -v hi="$3" 'BEGIN { exit !(v >= lo && v <= hi) }'; }
has_tag() { [ "$(tail -c 128 "$1" | head -c 3)" = TAG ]; }

start_app() { # a fresh program, its window focused; LOG is its output
    LOG="$WORK/app-$1.log"
    (cd "$WORK/cwd" && exec "$PROGRAM") >"$LOG" 2>&1 &
    APP=$!
    session_owns $APP
    wait_for_window "$APP" "LuTem MP3 Recorder" 20 || fail "the main window did not appear"
    xdotool windowfocus --sync "$WID" 2>/dev/null
    sleep 0.5
}

# record: presses R; T0 is when the recording's file appeared.
record() {
    xdotool key r
    for _ in $(seq 250); do [ -n "$(recordings)" ] && break; sleep 0.02; done
    T0="$(now)"
    check "a recording started" test -n "$(recordings)"
}

# check_file: the one recording is finished and holds the tone, in both channels, from T0 to T1
# (the loss): its seconds of tone, not its length, since silence made up would be lost sound too.
check_file() {
    local file result seconds frequency silent toned expected
    file="$(recordings)"
    check "one file is left" test "$(recordings | wc -l)" -eq 1
    check "it ends with its ID3v1 block" has_tag "$file"
    result="$("$MEASURE" "$file" | head -n 1)"
    read -r seconds frequency silent <<<"$result"
    toned="$(awk -v s="${seconds:-0}" -v q="${silent:-0}" 'BEGIN { printf "%.3f", s - q }')"
    expected="$(awk -v a="$T0" -v b="$T1" 'BEGIN { printf "%.3f", b - a }')"
    echo "  recorded ${seconds:-?} s, ${toned} s of it ${frequency:-?} Hz; the loss came ${expected} s in"
    check "it holds the tone up to the loss" \
        between "$toned" "$(awk -v e="$expected" 'BEGIN { print e - 0.5 }')" \
        "$(awk -v e="$expected" 'BEGIN { print e + 0.5 }')"
    check "the tone is the one recorded, in both channels" between "${frequency:-0}" 995 1005
    check "the program said so" grep -q "l'enregistrement en cours a été terminé" "$LOG"
}

"$PLAY_TONE" lutem_null 1000 600 >/dev/null 2>&1 &
session_owns $!
sleep 2.5 # an idle null sink needs two seconds to follow a new player

echo "case: the X server kills the program's connection (xkill) during a recording"
rm -rf "$FOLDER"
start_app xkill
record
sleep 3
T1="$(now)"
xdotool windowkill "$WID"
check "the program ends" ended_within "$APP" 15
# Qt ends a program whose display connection broke with status 1, once the file is finished.
expect_exit "$APP" "$LOG" 1
check_file

echo "case: a launch while the last recorder finishes its recording on its way out"
rm -rf "$FOLDER"
start_app leaving
record
sleep 1.5
LEAVING=$APP
# With the sound server stopped, closing the capture device waits for it: the end takes seconds.
kill -STOP "$SOUND_PID"
kill -TERM "$LEAVING"
sleep 0.5
NEXT_LOG="$WORK/app-next.log"
(cd "$WORK/cwd" && exec "$PROGRAM" --record) >"$NEXT_LOG" 2>&1 &
NEXT=$!
session_owns $NEXT
sleep 1.5
kill -CONT "$SOUND_PID"
check "the last recorder ends" ended_within "$LEAVING" 15
expect_exit "$LEAVING" "$LOG" 0 "the last recorder"
check "its recording is finished" has_tag "$(recordings | head -n 1)"
for _ in $(seq 200); do [ "$(recordings | wc -l)" -ge 2 ] && break; sleep 0.05; done
check "the new launch waited for it and records" [ "$(recordings | wc -l)" -eq 2 ]
check "it goes on" kill -0 "$NEXT"
check "it did not give up" bash -c "! grep -q 'ne répond pas' '$NEXT_LOG'"
sleep 1
(cd "$WORK/cwd" && timeout 30 "$PROGRAM" --stop) >"$WORK/stop.log" 2>&1
check "a later --stop is done" [ $? -eq 0 ]
check "the --stop launch wrote no sanitizer report" no_sanitizer_report "$WORK/stop.log"
check "and its recording is finished" has_tag "$(recordings | tail -n 1)"
quit_app "$NEXT" "$NEXT_LOG" "the new recorder"

echo "case: a signal while a message box waits for its answer (no sound server at start-up)"
LOG="$WORK/app-nosound.log"
(cd "$WORK/cwd" && PULSE_SERVER=unix:/nonexistent/lutem/native exec "$PROGRAM") >"$LOG" 2>&1 &
APP=$!
session_owns $APP
check "the program says there is no sound" wait_for_message "Aucun périphérique" 20
kill -TERM "$APP"
# Its box closed and no later box waiting for an answer: the program ends by itself, as a quit.
check "SIGTERM ends it, the box unanswered" ended_within "$APP" 5
expect_exit "$APP" "$LOG" 0

echo "case: the display goes away during a recording"
rm -rf "$FOLDER"
start_app display
record
sleep 3
T1="$(now)"
kill -KILL "$XVFB_PID"
check "the program ends" ended_within "$APP" 15
expect_exit "$APP" "$LOG" 1
check_file

# Every case's output, not only the last one's: a case that failed early is read too.
if [ "$failures" -ne 0 ]; then
    for log in "$WORK"/*.log; do sed "s|^|  $(basename "$log"): |" "$log"; done
    exit 1
fi
echo "all exit path cases passed"
