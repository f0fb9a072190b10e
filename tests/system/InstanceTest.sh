#!/usr/bin/env bash
# One recorder per session, driven from the command line as a desktop shortcut drives it: the
# real program under Xvfb against the sound server, with a 1 kHz tone as the default input.
#   InstanceTest.sh PROGRAM PLAY_TONE MEASURE
set -uo pipefail
PROGRAM="$1" PLAY_TONE="$2" MEASURE="$3"
source "$(dirname "${BASH_SOURCE[0]}")/desktop_session.sh"
start_desktop_session

# command EXPECTED_EXIT_CODE OPTIONS...: a launch that hands its command over and ends.
command() {
    local want="$1" rc
    shift
    (cd "$WORK/cwd" && timeout 30 "$PROGRAM" "$@") >"$WORK/command.log" 2>&1
    rc=$?
    check "lutem-mp3-recorder $* ends with $want (got $rc)" [ "$rc" -eq "$want" ]
    [ "$rc" -eq "$want" ] || sed 's/^/    /' "$WORK/command.log"
    no_sanitizer_report "$WORK/command.log" ||
        check "lutem-mp3-recorder $* wrote no sanitizer report" false
}

# launch OPTIONS...: a recorder of the session, when none runs; waits for its window. LOG is its
# output.
launch() {
    LAUNCHES=$((${LAUNCHES:-0} + 1))
    LOG="$WORK/app-$LAUNCHES.log"
    (cd "$WORK/cwd" && exec "$PROGRAM" "$@") >"$LOG" 2>&1 &
    APP=$!
    session_owns $APP
    wait_for_window "$APP" "LuTem MP3 Recorder" 20 || fail "the main window did not appear"
}

windows() { xdotool search --onlyvisible --name "^LuTem MP3 Recorder$" 2>/dev/null | wc -l; }

# check_newest SECONDS_LOW SECONDS_HIGH: the newest recording holds that much of the tone.
check_newest() {
    local newest
    newest="$(ls -t "$FOLDER"/enr*.mp3 | head -n 1)"
    check "$(basename "$newest"): $1..$2 s of a 1 kHz tone" check_tone "$newest" "$1" "$2"
}

# toggle_twice SECONDS: --toggle, SECONDS, --toggle again; the new recording lasts from some moment
# of the first launch to some moment of the second (launches take their time on a loaded machine,
# and more under a sanitizer): at least the time between them, at most the time from the start of
# the first to the end of the second, each less or more the capture fragment under way (0.1 s)
# and a margin.
toggle_twice() {
    local t0 t1 t2 t3
    t0=$(now)
    command 0 --toggle
    t1=$(now)
    sleep "$1"
    t2=$(now)
    command 0 --toggle
    t3=$(now)
    check_newest "$(awk -v a="$t1" -v b="$t2" 'BEGIN { print b - a - 0.2 }')" \
        "$(awk -v a="$t0" -v b="$t3" 'BEGIN { print b - a + 0.2 }')"
}

"$PLAY_TONE" lutem_null 1000 600 >/dev/null 2>&1 &
session_owns $!
sleep 2.5

echo "no recorder running: --record starts one that records"
launch --record
sleep 1
command 0 --stop
check "one recording" [ "$(recordings | wc -l)" -eq 1 ]
check_newest 1.5 6

echo "a second launch raises the first and ends"
command 0
check "one window" [ "$(windows)" -eq 1 ]
check "the first recorder goes on" kill -0 "$APP"

echo "record, pause, resume and stop from the command line"
started=$(now)
command 0 --record
sleep 2
command 0 --pause
sleep 2
command 0 --pause
sleep 1
command 0 --stop
# Each launch takes its time to start: the recording is shorter than the whole by the two seconds
# of pause at least.
elapsed=$(awk -v a="$started" -v b="$(now)" 'BEGIN { print b - a }')
check "two recordings" [ "$(recordings | wc -l)" -eq 2 ]
check_newest 2.5 "$(awk -v e="$elapsed" 'BEGIN { print e - 1.9 }')"

echo "--toggle records when idle and stops when recording"
toggle_twice 1.5
check "three recordings" [ "$(recordings | wc -l)" -eq 3 ]

echo "a recorder killed leaves its socket: the next one takes it over"
kill -9 "$APP"
expect_exit "$APP" "$LOG" KILL "the first recorder"
check "the killed recorder left its socket" [ -S "$XDG_RUNTIME_DIR/lutem-mp3-recorder/instance" ]
command 1 --stop
launch --toggle
sleep 1.5
command 0 --toggle
check "four recordings" [ "$(recordings | wc -l)" -eq 4 ]
check_newest 1.0 6
check "one window" [ "$(windows)" -eq 1 ]

echo "a command whose launch gave up never runs when the recorder goes on"
before="$(recordings | wc -l)"
kill -STOP "$APP" # its event loop is held up longer than the launch waits
command 1 --record
kill -CONT "$APP"
sleep 2
check "nothing was recorded when the recorder went on" [ "$(recordings | wc -l)" -eq "$before" ]
check "the recorder goes on" kill -0 "$APP"
toggle_twice 1.5
check "and records on the next command" [ "$(recordings | wc -l)" -eq $((before + 1)) ]

echo "--record --for 5s: the recording ends by itself holding 5 s, within one frame"
before="$(recordings | wc -l)"
command 0 --record --for 5s
for _ in $(seq 150); do
    [ "$(recordings | wc -l)" -gt "$before" ] && newest="$(ls -t "$FOLDER"/enr*.mp3 | head -n 1)" &&
        [ "$(tail -c 128 "$newest" | head -c 3 | tr -d '\0')" = TAG ] && break
    sleep 0.1
done
sleep 0.5
check "a new recording" [ "$(recordings | wc -l)" -eq $((before + 1)) ]
newest="$(ls -t "$FOLDER"/enr*.mp3 | head -n 1)"
length="$("$MEASURE" "$newest" | head -n 1 | cut -d' ' -f1)"
# 5 s and the codec's own delay (1105 samples, 25 ms), within one frame (1152 samples, 26 ms).
check "the timed recording lasts 5 s (decoded: $length s)" \
    awk -v l="$length" 'BEGIN { d = l - 1105 / 44100 - 5; exit !(d > -0.0262 && d < 0.0262) }'
check_newest 4.9 5.1
check "the recorder waits again" kill -0 "$APP"

echo "--record --at: a start scheduled a few seconds ahead starts on time; --stop calls one off"
before="$(recordings | wc -l)"
at_epoch=$(($(date +%s) + 6)) # a launch under a sanitizer takes a second or two
command 0 --record --at "$(date -d "@$at_epoch" +%H:%M:%S)"
check "nothing recorded before its time" [ "$(recordings | wc -l)" -eq "$before" ]
for _ in $(seq 120); do [ "$(recordings | wc -l)" -gt "$before" ] && break; sleep 0.1; done
newest="$(ls -t "$FOLDER"/enr*.mp3 | head -n 1)"
# The file is named after the second the recording started.
started_epoch=$(date -d "$(basename "$newest" .mp3 | sed -E 's/^enr([0-9-]{10})-([0-9]{2})-([0-9]{2})-([0-9]{2})$/\1 \2:\3:\4/')" +%s)
late=$((started_epoch - at_epoch))
check "it started within 1 s of its time ($late s late)" test "$late" -ge 0 -a "$late" -le 1
sleep 1
command 0 --stop
check_newest 0.5 4
before="$(recordings | wc -l)"
command 0 --record --at "$(date -d "@$(($(date +%s) + 3))" +%H:%M:%S)"
command 0 --stop
sleep 5
check "a start called off by --stop never comes" [ "$(recordings | wc -l)" -eq "$before" ]
echo "--mark: markers dropped from the command line are chapters that players list"
command 1 --mark
check "--mark with no recording under way says why" \
    grep -q "Aucun enregistrement en cours" "$WORK/command.log"
before="$(recordings | wc -l)"
command 0 --record
sleep 1
command 0 --mark
sleep 1.5
command 0 --mark
sleep 0.5
command 0 --stop
check "a new recording" [ "$(recordings | wc -l)" -eq $((before + 1)) ]
newest="$(ls -t "$FOLDER"/enr*.mp3 | head -n 1)"
chapters="$(ffprobe -v error -show_entries chapter=start_time,end_time:chapter_tags=title \
    -of csv=p=0 "$newest" 2>&1)"
check "two chapters, Repère 1 and Repère 2 (ffprobe: $(echo $chapters))" \
    [ "$(printf '%s\n' "$chapters" | cut -d, -f3 | paste -sd/)" = "Repère 1/Repère 2" ]
check "the second starts 1.3 s or more after the first, where the first ends" \
    awk -F, 'NR == 1 { s = $1; e = $2 } NR == 2 { ok = $1 - s >= 1.3 && $1 == e } END { exit !ok }' \
    <<<"$chapters"
tags="$(ffprobe -v error -show_entries format_tags=date,encoder -of default=nw=1 "$newest")"
check "the date and the encoder are tags ($(echo $tags))" \
    grep -Eq "^TAG:date=$(date +%Y-%m-%d)T" <<<"$tags"
check "the recording decodes whole" check_tone "$newest" 2 8
quit_app "$APP" "$LOG" "the second recorder"

[ "$failures" -eq 0 ] || fail "$failures checks failed"
echo "all instance checks passed"
