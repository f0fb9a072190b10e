#!/usr/bin/env bash
# The real program under Xvfb against a sound server of this test's own (it is killed, stopped and
# restarted here), with a tone playing into it. Each case checks what a user would: which files
# are left, that they hold the tone of the right source and how much of it, the message box shown
# and what it says, and that the program goes on.
#   ReliabilityTest.sh SOURCE_DIR PROGRAM PLAY_TONE MEASURE
set -uo pipefail
SOURCE_DIR="$1" PROGRAM="$2" PLAY_TONE="$3" MEASURE="$4"
source "$(dirname "${BASH_SOURCE[0]}")/desktop_session.sh"
source "$SOURCE_DIR/scripts/common.sh"
start_desktop_session
start_sound_server >/dev/null 2>&1 || skip_or_fail "cannot start a sound server of the test's own"
trap 'end_desktop_session; stop_sound_server' EXIT

play_tone() { # play_tone SINK [FREQUENCY]: a tone (1 kHz unless told) for the rest of the test
    "$PLAY_TONE" "$1" "${2:-1000}" 600 >/dev/null 2>&1 &
    session_owns $!
    TONE=$!
}

start_app() { # a fresh program, its window focused; LOG is its output
    LOG="$WORK/app-$1.log"
    (cd "$WORK/cwd" && exec "$PROGRAM") >"$LOG" 2>&1 &
    APP=$!
    session_owns $APP
    wait_for_window "$APP" "LuTem MP3 Recorder" 20 || fail "the main window did not appear"
    xdotool windowfocus --sync "$WID" 2>/dev/null
    sleep 0.5
}

press() { # press KEY: to the window that has the focus (the main window, or its message box)
    xdotool key "$1"
}

stop_app() { quit_app "$APP" "$LOG"; }

has_tag() { [ "$(tail -c 128 "$1" | head -c 3)" = TAG ]; }

# seconds_of_tone FILE: the file's seconds of tone (its length less the seconds without tone).
seconds_of_tone() {
    local seconds silent
    read -r seconds _ silent <<<"$(tone_of "$1")"
    awk -v s="${seconds:-0}" -v q="${silent:-0}" 'BEGIN { printf "%.3f", s - q }'
}

# says TEXT: the message box on the screen (MESSAGE_TEXT) says TEXT too.
says() { [[ "$MESSAGE_TEXT" == *"$1"* ]]; }

play_tone lutem_null
sleep 2.5 # an idle null sink needs two seconds to follow a new player

echo "case: kill -9 during a recording"
rm -rf "$FOLDER"
start_app kill9
press r
for _ in $(seq 250); do [ -n "$(recordings)" ] && break; sleep 0.02; done
T0="$(now)"
sleep 3
T1="$(now)"
kill -9 "$APP"
expect_exit "$APP" "$LOG" KILL
FILE="$(recordings)"
check "one file is left" test -n "$FILE"
# Silence the recorder made up is lost sound too: only the seconds of tone count.
KEPT="$(awk -v a="$T0" -v b="$T1" 'BEGIN { printf "%.3f", b - a - 0.5 }')"
check "it holds the tone, at most 0.5 s short of the 3 s" check_tone "$FILE" "$KEPT"
echo "  $(seconds_of_tone "$FILE") s of tone kept of $(awk -v a="$T0" -v b="$T1" \
    'BEGIN { printf "%.3f", b - a }') s"

echo "case: SIGTERM during a recording"
rm -rf "$FOLDER"
start_app term
press r
sleep 2
stop_app
FILE="$(recordings)"
check "one file is left" test -n "$FILE"
check "it ends with its ID3v1 block" has_tag "$FILE"
check "it decodes and holds the 2 s of tone" check_tone "$FILE" 1.6

echo "case: the recorded source is unloaded"
rm -rf "$FOLDER"
MODULE="$(pactl load-module module-null-sink sink_name=unload_me \
    sink_properties=device.description=UnloadMe)"
# The recorder records that source: chosen as the preferences save an input. Its tone is not the
# default input's, so a recording of the wrong source shows.
printf '[Input]\nName=Monitor of UnloadMe (Monitor of UnloadMe)\n' >"$WORK/cwd/prefs.ini"
play_tone unload_me 1500
UNLOAD_TONE=$TONE
sleep 2.5
start_app unload
press r
sleep 2
T0="$(now)"
pactl unload-module "$MODULE"
check "the recording ends with a French message" \
    wait_for_message "L'enregistrement s'est arrêté" 5
kill "$UNLOAD_TONE" 2>/dev/null
ENDED="$(awk -v a="$T0" -v b="${MESSAGE_SHOWN:-$(now)}" 'BEGIN { printf "%.3f", b - a }')"
echo "  the message came $ENDED s after the unload"
check "within 0.5 s" below "$ENDED" 0.5
FILE="$(recordings)"
check "the file keeps its ID3v1 block" has_tag "$FILE"
TONE_FREQUENCY=1500
check "the file holds the 2 s of that source's tone" check_tone "$FILE" 1.5
unset TONE_FREQUENCY
check "the program goes on" kill -0 "$APP"
dismiss_message
press r # the chosen input is gone: the user is told so, and no file is left
check "a new recording says the input is gone" \
    wait_for_message "L'entrée audio choisie n'existe plus" 5
check "and leaves no file" test "$(recordings | wc -l)" -eq 1
stop_app
rm -f "$WORK/cwd/prefs.ini"

echo "case: the sound server is killed during a recording, is gone at the next Record, comes back"
rm -rf "$FOLDER"
start_app killed
press r
sleep 2
kill_sound_server KILL
check "the recording ends with a French message" \
    wait_for_message "L'enregistrement s'est arrêté" 5
FILE="$(recordings)"
check "the file keeps its ID3v1 block" has_tag "$FILE"
check "the file holds the 2 s of tone" check_tone "$FILE" 1.5
check "the program goes on" kill -0 "$APP"
dismiss_message
press r
check "Record without the server says it cannot start" \
    wait_for_message "L'enregistrement n'a pas pu démarrer." 5
check "and why, in French" says "Le serveur de son (PulseAudio ou PipeWire) ne répond pas."
check "and leaves no new file" test "$(recordings | wc -l)" -eq 1
dismiss_message
restart_sound_server >/dev/null 2>&1 || fail "the sound server did not come back"
play_tone lutem_null
sleep 2.5
press r
sleep 2
press space
sleep 1
NEWEST="$(recordings | tail -n 1)"
check "after the restart, the next recording works" test "$(recordings | wc -l)" -eq 2
check "and holds the tone" check_tone "$NEWEST" 1.5
check "no message" no_message_box
stop_app

echo "case: the sound server stalls for 1.5 s during a recording"
rm -rf "$FOLDER"
start_app stalled
press r
sleep 1.5
kill -STOP "$SOUND_PID"
sleep 1.5
kill -CONT "$SOUND_PID"
sleep 2
press space
sleep 1
check "no message" no_message_box
FILE="$(recordings)"
echo "  recording 5 s, 1.5 s of which the server stood still"
check "the recording went on after the stall" check_tone "$FILE" 2.8
check "it ends with its ID3v1 block" has_tag "$FILE"
stop_app

[ "$failures" -eq 0 ] || exit 1
echo "all reliability cases passed"
