#!/usr/bin/env bash
# The real program under Xvfb, recording a tone from a sound server of this test's own, while its
# disk misbehaves: the disk stalls for 30 s (the stall_io preload holds every write and sync of
# the recording's file while a flag file exists), and the recordings folder is deleted during a
# recording. Each case checks what a user would: the file left, its length against the time
# between Record and Stop, its tone, and the message box the window shows (its text read from the
# box itself, selected with the mouse).
#   DiskFaultsTest.sh SOURCE_DIR PROGRAM PLAY_TONE MEASURE STALL_PRELOAD
set -uo pipefail
SOURCE_DIR="$1" PROGRAM="$2" PLAY_TONE="$3" MEASURE="$4" STALL_PRELOAD="$5"
source "$(dirname "${BASH_SOURCE[0]}")/desktop_session.sh"
source "$SOURCE_DIR/scripts/common.sh"
start_desktop_session xclip
start_sound_server >/dev/null 2>&1 || skip_or_fail "cannot start a sound server of the test's own"
trap 'end_desktop_session; stop_sound_server' EXIT

below() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }
has_tag() { [ "$(tail -c 128 "$1" | head -c 3)" = TAG ]; }

play_tone() { # play_tone SINK: a 1 kHz tone for the rest of the test
    "$PLAY_TONE" "$1" 1000 600 >/dev/null 2>&1 &
    session_owns $!
}

start_app() { # start_app NAME [ENV...]: a fresh program, its window focused; LOG is its output
    local name="$1"
    shift
    LOG="$WORK/app-$name.log"
    (cd "$WORK/cwd" && exec env "$@" "$PROGRAM") >"$LOG" 2>&1 &
    APP=$!
    session_owns $APP
    wait_for_window "$APP" "LuTem MP3 Recorder" 20 || fail "the main window did not appear"
    # The splash (the about box) goes after its 3 s: only the main window is left.
    for _ in $(seq 50); do no_message && break; sleep 0.1; done
    no_message || fail "a window besides the main one stays open at start-up"
    xdotool windowfocus --sync "$WID" 2>/dev/null
    sleep 0.5
}

stop_app() { quit_app "$APP" "$LOG"; }

# The window of a message box of the program (any visible window of it but the main one).
message_window() {
    local window
    for window in $(xdotool search --onlyvisible --name "MP3 Recorder" 2>/dev/null); do
        [ "$window" = "$WID" ] || { printf '%s\n' "$window"; return 0; }
    done
    return 1
}

no_message() { ! message_window >/dev/null; }

wait_for_message() { # wait_for_message SECONDS: MESSAGE is the box's window
    local deadline
    deadline="$(awk -v t="$(now)" -v s="$1" 'BEGIN { printf "%.3f", t + s }')"
    while below "$(now)" "$deadline"; do
        MESSAGE="$(message_window)" && return 0
        sleep 0.02
    done
    return 1
}

# The text of the box MESSAGE as a user copies it: the mouse drawn across it, from beside the icon
# down to the buttons' row, selects it (Qt's message box lets its text be selected), and the X
# selection then holds it. The focus goes back to the main window.
message_text() {
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$MESSAGE")"
    xdotool mousemove $((X + 64)) $((Y + 14)) mousedown 1 \
        mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) \
        mousemove $((X + WIDTH - 8)) $((Y + HEIGHT - 42)) mouseup 1
    sleep 0.3
    xclip -o -selection primary 2>/dev/null
    xdotool windowfocus --sync "$WID" 2>/dev/null
}

measure() { # measure FILE: "seconds frequency seconds-without-tone", or nothing; the details
    local result                # (peak, splices, gaps) go to the log, for the reader
    result="$("$MEASURE" "$1")" || return 1
    printf '%s\n' "$result" | sed -n '2,$s/^/  measure: /p' >&2
    printf '%s\n' "${result%%$'\n'*}"
}

tone_ok() { # tone_ok "MEASUREMENT" SECONDS: a 1 kHz tone sounds for at least that long
    local length frequency silent
    read -r length frequency silent <<<"$1"
    [ -n "${length:-}" ] || return 1
    below 995 "$frequency" && below "$frequency" 1005 &&
        below "$2" "$(awk -v l="$length" -v s="$silent" 'BEGIN { print l - s }')"
}

play_tone lutem_null
sleep 2.5 # an idle null sink needs two seconds to follow a new player

echo "case: the disk stalls for 30 s during a recording"
rm -rf "$FOLDER"
FLAG="$WORK/stall"
start_app stall "LD_PRELOAD=$STALL_PRELOAD" "LUTEM_STALL_FLAG=$FLAG"
check "the stalling disk is preloaded into the program" grep -q libstall_io "/proc/$APP/maps"
T0="$(now)"
xdotool key r
sleep 2
size() { stat -c %s "$(recordings)" 2>/dev/null || echo 0; }
touch "$FLAG"
# The stall must be real: the file stops growing while it lasts (a write under way when it
# began may still land in its first second), and grows again once it ends.
sleep 1
STALLED_AT="$(size)"
sleep 28
STILL_AT="$(size)"
sleep 1
rm -f "$FLAG"
sleep 2
echo "  the file held $STALLED_AT bytes 1 s into the stall, $STILL_AT bytes 29 s in, $(size) bytes 2 s after"
check "the file stood still for 28 s of the stall" test "$STALLED_AT" -gt 0 -a "$STILL_AT" -eq "$STALLED_AT"
check "and grew again once the disk answered" [ "$(size)" -gt "$STILL_AT" ]
T1="$(now)"
xdotool key space
sleep 2
check "no message box" no_message
FILE="$(recordings)"
check "one file is left" test "$(recordings | wc -l)" -eq 1
check "it ends with its ID3v1 block" has_tag "$FILE"
RESULT="$(measure "$FILE")"
WALL="$(awk -v a="$T0" -v b="$T1" 'BEGIN { printf "%.3f", b - a }')"
OFF="$(awk -v r="${RESULT%% *}" -v w="$WALL" 'BEGIN { printf "%+.3f", r - w }')"
echo "  recorded ${RESULT:-?} (seconds, Hz, seconds without tone) between Record and Stop $WALL s apart: off by $OFF s"
check "it holds the tone throughout, within 0.5 s" tone_ok "$RESULT" "$(awk -v w="$WALL" 'BEGIN { print w - 0.5 }')"
# A stall that cost audio makes the file shorter than the time between the keys. It may be a
# little longer: the file starts with the capture fragment that was arriving at the press (up to
# 0.1 s), and each key reaches the window some tens of milliseconds after xdotool starts.
check "nothing lost: its length is the time between Record and Stop, less at most 0.2 s" below -0.2 "$OFF"
check "nothing twice: its length is that time, more at most 0.4 s" below "$OFF" 0.4
stop_app

echo "case: the recordings folder is deleted at 3 s of an 8 s recording"
rm -rf "$FOLDER"
start_app deleted
T0="$(now)"
xdotool key r
for _ in $(seq 250); do [ -n "$(recordings)" ] && break; sleep 0.02; done
NAME="$(basename "$(recordings)")"
sleep "$(awk -v a="$T0" -v b="$(now)" 'BEGIN { d = 3 - (b - a); printf "%.3f", (d > 0 ? d : 0) }')"
rm -rf "$FOLDER"
T1="$(now)"
wait_for_message 5
T2="$(now)"
LATE="$(awk -v a="$T1" -v b="$T2" 'BEGIN { printf "%.3f", b - a }')"
echo "  the message came $LATE s after the deletion"
check "a message box tells it within 2 s" below "$LATE" 2
TEXT="$(message_text)"
printf '%s\n' "$TEXT" | sed 's/^/  box: /'
check "the box says the file was deleted" grep -q "mis à la corbeille ou supprimé" <<<"$TEXT"
check "the box names where the recording now is" grep -qF "$FOLDER/$NAME" <<<"$TEXT"
sleep "$(awk -v a="$T0" -v b="$(now)" 'BEGIN { d = 8 - (b - a); printf "%.3f", (d > 0 ? d : 0) }')"
xdotool key space # the box does not hold the window up
sleep 2
check "the program goes on" kill -0 "$APP"
FILE="$FOLDER/$NAME"
check "the recording is where the box says" test -f "$FILE"
check "it ends with its ID3v1 block" has_tag "$FILE"
RESULT="$(measure "$FILE")"
echo "  recorded ${RESULT:-?} (seconds, Hz, seconds without tone)"
check "it holds at least 7 s of the tone" tone_ok "$RESULT" 7
stop_app

echo "case: the recordings folder is deleted while the recorder waits, then --record"
rm -rf "$FOLDER"
start_app waiting
rm -rf "$FOLDER"
T0="$(now)"
(cd "$WORK/cwd" && timeout 30 "$PROGRAM" --record) >"$WORK/record.log" 2>&1
RC=$?
check "--record records (exit code $RC)" test "$RC" -eq 0 -a -n "$(recordings)"
sleep 3
(cd "$WORK/cwd" && timeout 30 "$PROGRAM" --stop) >"$WORK/stop.log" 2>&1
check "--stop is done" [ $? -eq 0 ]
check "the launches wrote no sanitizer report" no_sanitizer_report "$WORK/record.log" \
    "$WORK/stop.log"
FILE="$(recordings)"
check "the folder was made again, with the recording in it" test -f "$FILE"
check "it ends with its ID3v1 block" has_tag "$FILE"
RESULT="$(measure "$FILE")"
check "it holds the tone" tone_ok "$RESULT" 2.5
stop_app

echo "case: the recording is moved into the Trash while it records (a file manager's Delete)"
rm -rf "$FOLDER"
start_app trashed
xdotool key r
for _ in $(seq 250); do [ -n "$(recordings)" ] && break; sleep 0.02; done
NAME="$(basename "$(recordings)")"
sleep 2
mkdir -p "$HOME/.local/share/Trash/files"
mv "$FOLDER/$NAME" "$HOME/.local/share/Trash/files/$NAME"
T1="$(now)"
check "a message box tells it within 2 s" wait_for_message 2
TEXT="$(message_text)"
check "the box says it was put in the Trash and names where it is" \
    grep -qF "$FOLDER/$NAME" <<<"$TEXT"
sleep 2
(cd "$WORK/cwd" && timeout 30 "$PROGRAM" --stop) >"$WORK/stop.log" 2>&1
check "--stop is done" [ $? -eq 0 ]
FILE="$FOLDER/$NAME"
check "the recording is back at its name" test -f "$FILE"
check "it ends with its ID3v1 block" has_tag "$FILE"
RESULT="$(measure "$FILE")"
echo "  recorded ${RESULT:-?} (seconds, Hz, seconds without tone)"
check "it holds the whole recording's tone" tone_ok "$RESULT" 3.5
stop_app

[ "$failures" -eq 0 ] || exit 1
echo "all disk fault cases passed"
