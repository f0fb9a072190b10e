# shellcheck shell=bash
# start_private_display LOG: an X display of its own (Xvfb), DISPLAY set to it and XVFB_PID to its
# process once it answers. Xvfb takes the first free number itself (-displayfd), under its lock:
# two scripts started together never pick the same one, as they could by looking at
# /tmp/.X11-unix first. Returns 1 when it did not come up within 10 s (LOG says why).
start_private_display() {
    local log="$1" numberFile number i
    numberFile="$(mktemp)"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$numberFile" >"$log" 2>&1 &
    XVFB_PID=$!
    for ((i = 0; i < 200; i++)); do
        number="$(head -n 1 "$numberFile" 2>/dev/null || true)"
        [ -n "$number" ] && break
        kill -0 "$XVFB_PID" 2>/dev/null || break
        sleep 0.05
    done
    rm -f "$numberFile"
    if [ -z "$number" ]; then
        kill "$XVFB_PID" 2>/dev/null
        return 1
    fi
    export DISPLAY=":$number"
}
