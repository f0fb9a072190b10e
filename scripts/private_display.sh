# shellcheck shell=bash
# start_private_display LOG: an X display of its own (Xvfb), DISPLAY set to it and XVFB_PID to its
# process once it answers. Each number is tried by starting Xvfb on it: Xvfb takes the number's
# lock before it makes any socket, and ends at once when another server holds it, so two scripts
# started together never share a display, and a server starting never touches another's socket
# (with -displayfd, Xvfb makes the socket of each number it tries, replacing a running server's).
# Returns 1 when no display came up (LOG says why).
start_private_display() {
    local log="$1" number i
    for number in $(seq $((100 + RANDOM % 200)) 399); do
        [ -e "/tmp/.X$number-lock" ] && continue
        Xvfb ":$number" -screen 0 1024x768x24 -nolisten tcp >"$log" 2>&1 &
        XVFB_PID=$!
        for ((i = 0; i < 100; i++)); do
            kill -0 "$XVFB_PID" 2>/dev/null || break # the number was taken meanwhile
            # Ours once its lock names it and it answers.
            if [ "$(tr -d " " 2>/dev/null <"/tmp/.X$number-lock")" = "$XVFB_PID" ] &&
                DISPLAY=":$number" xdotool getdisplaygeometry >/dev/null 2>&1; then
                export DISPLAY=":$number"
                return 0
            fi
            sleep 0.05
        done
        kill "$XVFB_PID" 2>/dev/null
        wait "$XVFB_PID" 2>/dev/null
    done
    return 1
}
