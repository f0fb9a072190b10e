#!/usr/bin/env bash
# The first moments of a recording on a busy machine: with both cores held by busy loops, twenty
# times over, the running recorder is told to record from the command line (as a desktop shortcut
# does), a short click plays into the recorded input 0.3 s after the command has answered, and the
# recording is stopped about 1.5 s later. Every file must hold its click, and at least 0.3 s of
# what came before it: a recording starts with what the input delivered at the press, however long
# the machine takes to get it going. Nothing else plays into the input, as on a desktop where a
# sound comes now and then.
#   StartClickTest.sh SOURCE_DIR PROGRAM PLAY_CLICK FIND_CLICK
set -uo pipefail
SOURCE_DIR="$1" PROGRAM="$2" PLAY_CLICK="$3" FIND_CLICK="$4"
source "$(dirname "${BASH_SOURCE[0]}")/desktop_session.sh"
source "$SOURCE_DIR/scripts/common.sh"
start_desktop_session
start_sound_server >/dev/null 2>&1 || skip_or_fail "cannot start a sound server of the test's own"
trap 'end_desktop_session; stop_sound_server' EXIT

ROUNDS=20

# The recorded input is a sink of its own: the recorder plays each new recording on the default
# output, which must not come back in through the input.
pactl load-module module-null-sink sink_name=lutem_clicks rate=44100 channels=2 \
    sink_properties=device.description=LutemClicks >/dev/null || fail "cannot make the input sink"
printf '[Input]\nName=Monitor of LutemClicks (Monitor of LutemClicks)\n' >"$WORK/cwd/prefs.ini"

(cd "$WORK/cwd" && exec "$PROGRAM") >"$WORK/app.log" 2>&1 &
APP=$!
session_owns $APP
wait_for_window "$APP" "LuTem MP3 Recorder" 20 || fail "the main window did not appear"
sleep 2 # a new null sink renders its first two seconds at once

# command OPTION: hands the command to the running recorder; true when it ran.
command() {
    (cd "$WORK/cwd" && timeout 30 "$PROGRAM" "$1") >"$WORK/command.log" 2>&1 && return 0
    sed 's/^/    /' "$WORK/command.log"
    return 1
}

HOGS=()
for _ in 1 2; do
    sh -c 'while :; do :; done' &
    HOGS+=($!)
    session_owns $!
done

missing=0
for round in $(seq "$ROUNDS"); do
    before="$(recordings | wc -l)"
    command --record || { echo "  FAIL: round $round: --record did not run"; missing=$((missing + 1)); continue; }
    sleep 0.3
    "$PLAY_CLICK" lutem_clicks >"$WORK/click.log" 2>&1 &
    CLICK=$!
    sleep 1.2
    wait "$CLICK" || { echo "  FAIL: round $round: the click did not play"; cat "$WORK/click.log"; }
    sleep 0.1 # the capture's last fragment
    command --stop || { echo "  FAIL: round $round: --stop did not run"; missing=$((missing + 1)); continue; }
    if [ "$(recordings | wc -l)" -ne $((before + 1)) ]; then
        echo "  FAIL: round $round: no new recording"
        missing=$((missing + 1))
        continue
    fi
    newest="$(ls -t "$FOLDER"/enr*.mp3 | head -n 1)"
    if result="$("$FIND_CLICK" "$newest")"; then
        read -r at length <<<"$result"
        if awk -v a="$at" 'BEGIN { exit !(a >= 0.3) }'; then
            echo "  ok: round $round: the click at $at s of $length s"
        else
            echo "  FAIL: round $round: the click at $at s of $length s: the recording began late"
            missing=$((missing + 1))
        fi
    else
        echo "  FAIL: round $round: no click in $(basename "$newest") ($result)"
        missing=$((missing + 1))
    fi
done
kill "${HOGS[@]}" 2>/dev/null

kill -0 "$APP" 2>/dev/null || fail "the recorder ended"
quit_app "$APP" "$WORK/app.log"
[ "$failures" -eq 0 ] || fail "the recorder did not end cleanly"
[ "$missing" -eq 0 ] || fail "$missing of $ROUNDS recordings miss their click or began late"
echo "all $ROUNDS recordings hold their click"
