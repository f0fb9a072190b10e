# Shared by the end-to-end tests: a private X display (Xvfb), a work folder with its own home,
# runtime and configuration folders, waiting for a window of a program started in it, what a
# recording holds, and the message boxes on the screen.
# shellcheck shell=bash
#   source desktop_session.sh; start_desktop_session; ...; (cleanup runs on exit)

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/private_display.sh"

# skip_or_fail WHY: a tool the test needs is missing. Under LUTEM_REQUIRE_PULSE=1 (scripts/test
# sets it) the test fails; otherwise it ends with 77, which ctest lists as skipped.
skip_or_fail() {
    if [ "${LUTEM_REQUIRE_PULSE:-}" = 1 ]; then
        echo "FAIL: $*"
        exit 1
    fi
    echo "SKIP: $* (scripts/test installs what the tests need)"
    exit 77
}

fail() { # prints the program's output (LOG, or else WORK/app.log) and the display server's
    local log="${LOG:-${WORK:-}/app.log}"
    echo "FAIL: $*"
    [ -f "$log" ] && sed 's/^/  app: /' "$log"
    [ -s "${WORK:-}/xvfb.log" ] && sed 's/^/  Xvfb: /' "$WORK/xvfb.log"
    exit 1
}

# Kills what the test started, in reverse order, and removes the work folder. Waits for those
# processes only: a sound server the test started itself is stopped by its own function.
end_desktop_session() {
    local pid
    for pid in ${SESSION_PIDS[@]+"${SESSION_PIDS[@]}"}; do
        kill "$pid" 2>/dev/null
    done
    for pid in ${SESSION_PIDS[@]+"${SESSION_PIDS[@]}"}; do
        wait "$pid" 2>/dev/null
    done
    [ -n "${WORK:-}" ] && rm -rf "$WORK"
}

# Remembers a background process to be killed at the end.
session_owns() { SESSION_PIDS=("$1" ${SESSION_PIDS[@]+"${SESSION_PIDS[@]}"}); }

# For tests of several checks: each prints its outcome and a failed one is counted in `failures`.
failures=0
check() { # check DESCRIPTION CONDITION-COMMAND...
    local what="$1"
    shift
    if "$@"; then echo "  ok: $what"; else echo "  FAIL: $what"; failures=$((failures + 1)); fi
}

# What a program built with a sanitizer (the asan and tsan trees) writes when it finds a fault.
SANITIZER_REPORT='(ERROR|WARNING): (Address|Leak|Thread|UndefinedBehavior)Sanitizer|runtime error: '

# no_sanitizer_report LOG...: true when no log holds a sanitizer's report; prints the reports found.
no_sanitizer_report() {
    local log found=0
    for log in "$@"; do
        [ -f "$log" ] || continue
        if grep -q -E "$SANITIZER_REPORT" "$log"; then
            found=1
            grep -n -E -A12 "$SANITIZER_REPORT" "$log" | head -n 40 | sed "s|^|    $(basename "$log"): |"
        fi
    done
    [ "$found" -eq 0 ]
}

# expect_exit PID LOG WANT [WHAT]: waits for the program PID (a child of this shell) to end and
# checks that it ended as WANT says: an exit code, or the name of the signal that must have
# killed it (KILL, TERM...); and that its output, LOG, holds no sanitizer report. Counted as
# checks. EXIT_CODE is what it ended with.
expect_exit() {
    local pid="$1" log="$2" want="$3" what="${4:-the program}" code
    wait "$pid" 2>/dev/null
    EXIT_CODE=$?
    code="$want"
    [[ "$want" =~ ^[0-9]+$ ]] || code=$((128 + $(kill -l "$want")))
    check "$what ends with ${want} (got $EXIT_CODE)" [ "$EXIT_CODE" -eq "$code" ]
    check "$what wrote no sanitizer report" no_sanitizer_report "$log"
}

# ended_within PID SECONDS: true once the process PID has ended (it is not waited for).
ended_within() {
    local i
    for ((i = 0; i < $2 * 20; i++)); do
        kill -0 "$1" 2>/dev/null || return 0
        sleep 0.05
    done
    return 1
}

# quit_app PID LOG [WHAT]: ends the program as the desktop does at log-out (SIGTERM): it must end
# within 15 s, with exit code 0 and no sanitizer report. One that does not end is killed.
quit_app() {
    local pid="$1" log="$2" what="${3:-the program}"
    kill -TERM "$pid" 2>/dev/null
    if ! check "$what ends within 15 s of SIGTERM" ended_within "$pid" 15; then
        kill -KILL "$pid" 2>/dev/null
    fi
    expect_exit "$pid" "$log" 0 "$what"
}

# Seconds, to the microsecond (bash's own clock: no process per reading; a point whatever the
# locale's decimal separator).
now() { printf '%s\n' "${EPOCHREALTIME/,/.}"; }

# The recordings in the session's default folder (FOLDER), by name.
recordings() { find "$FOLDER" -name 'enr*.mp3' 2>/dev/null | sort; }

# WORK with home/Documents, cwd, runtime (private) and config; an X display of its own in DISPLAY.
start_desktop_session() {
    local tool
    for tool in Xvfb xdotool xclip import pactl "$@"; do
        command -v "$tool" >/dev/null || skip_or_fail "$tool is missing"
    done
    pactl info >/dev/null 2>&1 || skip_or_fail "no sound server"
    SESSION_PIDS=()
    WORK="$(mktemp -d)"
    trap end_desktop_session EXIT
    mkdir -p "$WORK/home/Documents" "$WORK/cwd" "$WORK/runtime" "$WORK/config" "$WORK/cache"
    FOLDER="$WORK/home/Documents/LuTem mp3 Recordings"
    chmod 700 "$WORK/runtime"
    start_private_display "$WORK/xvfb.log" || skip_or_fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"
    session_owns "$XVFB_PID"
    for _ in $(seq 50); do
        xdotool getdisplaygeometry >/dev/null 2>&1 && break
        sleep 0.1
    done
    export HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/runtime" XDG_CONFIG_HOME="$WORK/config"
    export XDG_CACHE_HOME="$WORK/cache" XDG_DATA_HOME="$WORK/home/.local/share"
    # A session bus of the session's own, as a desktop has one: without it a program that reaches
    # for the bus has one started for it (dbus-launch), which outlives the test.
    if command -v dbus-daemon >/dev/null; then
        dbus-daemon --session --nofork --nopidfile --address="unix:path=$WORK/desktop-bus" \
            >/dev/null 2>&1 &
        session_owns $!
        for _ in $(seq 100); do [ -S "$WORK/desktop-bus" ] && break; sleep 0.05; done
        export DBUS_SESSION_BUS_ADDRESS="unix:path=$WORK/desktop-bus"
    fi
}

# launch_recorder LOG: the program ($PROGRAM) in the session's working folder, its output in LOG;
# APP is its process, WID its main window, focused. The test fails when no window comes.
launch_recorder() {
    (cd "$WORK/cwd" && exec "$PROGRAM") >"$1" 2>&1 &
    APP=$!
    session_owns $APP
    wait_for_window "$APP" "LuTem MP3 Recorder" 20 || fail "the main window did not appear"
    xdotool windowfocus --sync "$WID" 2>/dev/null
}

# wait_for_window PID TITLE SECONDS: sets WID to the first visible window with that title; fails
# as soon as the process PID (a child of this shell) has ended without showing it.
wait_for_window() {
    local pid="$1" title="$2" seconds="$3" found i
    WID=
    for ((i = 0; i < seconds * 5; i++)); do
        found="$(xdotool search --onlyvisible --name "$title" 2>/dev/null || true)"
        if [ -n "$found" ]; then
            WID="${found%%$'\n'*}"
            return 0
        fi
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid" 2>/dev/null
            echo "the program ended (exit code $?) before its window appeared" >&2
            return 1
        fi
        sleep 0.2
    done
    echo "no window \"$title\" within $seconds s" >&2
    return 1
}

below() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }

# What a recording holds; MEASURE names the measure_recording program.
# tone_of FILE: prints "SECONDS FREQUENCY SILENT": the file's length, the frequency of its tone and
# the seconds without tone in it. Fails, printing nothing, when the file does not decode.
tone_of() {
    local result
    result="$("$MEASURE" "$1" 2>/dev/null)" || return 1
    printf '%s\n' "${result%%$'\n'*}"
}

# check_tone FILE MIN_SECONDS [MAX_SECONDS]: true when FILE holds at least MIN_SECONDS of tone (its
# length less the seconds without tone) at TONE_FREQUENCY (1000 unless set) +- 5 Hz, and lasts at
# most MAX_SECONDS when that is given. Prints what it measured, and on failure the details
# (peak, splices, gaps in the tone).
check_tone() {
    local file="$1" result seconds frequency silent
    if ! result="$("$MEASURE" "$file" 2>&1)"; then
        echo "    ${file:-(no file)}: does not decode${result:+: $result}"
        return 1
    fi
    read -r seconds frequency silent <<<"${result%%$'\n'*}"
    echo "    $(basename "$file"): $seconds s, $frequency Hz, $silent s of it without tone"
    awk -v s="$seconds" -v f="$frequency" -v q="$silent" -v low="$2" -v high="${3:-1e9}" \
        -v hz="${TONE_FREQUENCY:-1000}" \
        'BEGIN { exit !(s - q >= low && s <= high && f >= hz - 5 && f <= hz + 5) }' && return 0
    sed -n '2,21s/^/      /p' <<<"$result"
    return 1
}

# Message boxes, as the user sees them (the program also writes their texts to its standard error,
# for the desktop's journal: a test must not take that for the box). They are titled "Lutem MP3
# Recorder"; xdotool's search ignores case, so the main window ("LuTem MP3 Recorder", WID) is left
# out by its id.
# message_boxes: the ids of the visible message boxes.
message_boxes() {
    local window
    for window in $(xdotool search --onlyvisible --name "^Lutem MP3 Recorder" 2>/dev/null); do
        [ "$window" = "${WID:-}" ] || echo "$window"
    done
}

no_message_box() { [ -z "$(message_boxes)" ]; }

# message_box_text WINDOW: the text of that message box. A click on its text gives the text the
# keyboard (a box's text is selectable); Ctrl+A and Ctrl+C then copy it to the clipboard, emptied
# first so that an earlier box's text cannot be read for this one's.
message_box_text() {
    local width
    width="$(xdotool getwindowgeometry --shell "$1" 2>/dev/null)"
    width="${width#*WIDTH=}"
    width="${width%%$'\n'*}"
    [[ "$width" =~ ^[0-9]+$ ]] || return 1
    xclip -selection clipboard -i </dev/null >/dev/null 2>&1
    xdotool windowfocus --sync "$1" mousemove --window "$1" $((width / 2)) 20 click 1 \
        key ctrl+a ctrl+c 2>/dev/null
    sleep 0.1
    xclip -o -selection clipboard 2>/dev/null
}

# wait_for_message TEXT SECONDS (whole): true once a message box that says TEXT is on the screen.
# Sets MESSAGE_WINDOW to it, MESSAGE_TEXT to what it says and MESSAGE_SHOWN to when a box was first
# seen (as `now` tells time).
wait_for_message() {
    local window end=$((${EPOCHREALTIME/[.,]/} + $2 * 1000000))
    MESSAGE_WINDOW='' MESSAGE_TEXT='' MESSAGE_SHOWN=''
    while [ "${EPOCHREALTIME/[.,]/}" -lt "$end" ]; do
        for window in $(message_boxes); do
            [ -n "$MESSAGE_SHOWN" ] || MESSAGE_SHOWN="$(now)"
            MESSAGE_TEXT="$(message_box_text "$window")"
            if [[ "$MESSAGE_TEXT" == *"$1"* ]]; then
                MESSAGE_WINDOW="$window"
                return 0
            fi
        done
        sleep 0.02
    done
    echo "    no message box says \"$1\" within $2 s${MESSAGE_TEXT:+; one says: $MESSAGE_TEXT}"
    return 1
}

# dismiss_message: closes the message boxes with Enter, as a user would, and gives the focus back
# to the main window.
dismiss_message() {
    local window
    for window in $(message_boxes); do
        xdotool windowfocus --sync "$window" 2>/dev/null
        xdotool key Return
    done
    sleep 0.3
    xdotool windowfocus --sync "$WID" 2>/dev/null
}
