# Shared by the end-to-end tests: a private X display (Xvfb), a work folder with its own home,
# runtime and configuration folders, and waiting for a window of a program started in it.
# shellcheck shell=bash
#   source desktop_session.sh; start_desktop_session; ...; (cleanup runs on exit)

skip_or_fail() {
    if [ "${LUTEM_REQUIRE_PULSE:-}" = 1 ]; then
        echo "FAIL: $*"
        exit 1
    fi
    echo "SKIP: $* (install xvfb, xdotool, imagemagick and pulseaudio; scripts/test does)"
    exit 0
}

fail() {
    echo "FAIL: $*"
    [ -f "${WORK:-}/app.log" ] && sed 's/^/  app: /' "$WORK/app.log"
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

now() { date +%s.%N; }

# The recordings in the session's default folder (FOLDER), by name.
recordings() { find "$FOLDER" -name 'enr*.mp3' 2>/dev/null | sort; }

# WORK with home/Documents, cwd, runtime (private) and config; an X display of its own in DISPLAY.
start_desktop_session() {
    local tool
    for tool in Xvfb xdotool import pactl "$@"; do
        command -v "$tool" >/dev/null || skip_or_fail "$tool is missing"
    done
    pactl info >/dev/null 2>&1 || skip_or_fail "no sound server"
    SESSION_PIDS=()
    WORK="$(mktemp -d)"
    trap end_desktop_session EXIT
    mkdir -p "$WORK/home/Documents" "$WORK/cwd" "$WORK/runtime" "$WORK/config" "$WORK/cache"
    FOLDER="$WORK/home/Documents/LuTem mp3 Recordings"
    chmod 700 "$WORK/runtime"
    local number
    for number in $(seq $((90 + $$ % 100)) 399); do
        [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ] || break
    done
    Xvfb ":$number" -screen 0 1024x768x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
    session_owns $!
    export DISPLAY=":$number"
    for _ in $(seq 50); do
        xdotool getdisplaygeometry >/dev/null 2>&1 && break
        sleep 0.1
    done
    export HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/runtime" XDG_CONFIG_HOME="$WORK/config"
    export XDG_CACHE_HOME="$WORK/cache" XDG_DATA_HOME="$WORK/home/.local/share"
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
