#!/usr/bin/env bash
# The real program as a native Wayland client: weston, the reference Wayland compositor, runs in a
# window of the test's own X display (Xvfb), where xdotool's keys and clicks reach it and it hands
# them to its clients, and its debugging protocol tells which windows it shows and where. The
# recorder starts there with --record, is maximised by a click on the maximise button Qt draws on
# its title bar (a compositor that maximises a window of fixed size used to end the program), and a
# --stop ends the recording: the file holds the tone, and the program ends cleanly. A picture of
# weston's screen is left in the build folder.
#   WaylandTest.sh PROGRAM PLAY_TONE MEASURE SCREENSHOT
set -uo pipefail
PROGRAM="$1" PLAY_TONE="$2" MEASURE="$3" SHOT="$4"
source "$(dirname "${BASH_SOURCE[0]}")/desktop_session.sh"
start_desktop_session weston weston-debug dbus-daemon
ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so >/dev/null 2>&1 ||
    skip_or_fail "Qt's Wayland platform (qt6-wayland) is missing"

# weston in the X display, with the software renderer; --debug lets weston-debug in.
SOCKET="wayland-lutem-$$"
weston --backend=x11-backend.so --use-pixman --width=960 --height=700 --socket="$SOCKET" \
    --debug --idle-time=0 --no-config --log="$WORK/weston.log" >"$WORK/weston.out" 2>&1 &
session_owns $!
WESTON=$!
for _ in $(seq 200); do
    [ -S "$XDG_RUNTIME_DIR/$SOCKET" ] && break
    kill -0 "$WESTON" 2>/dev/null || { cat "$WORK/weston.out"; fail "weston ended"; }
    sleep 0.05
done
[ -S "$XDG_RUNTIME_DIR/$SOCKET" ] || fail "weston did not start"
for _ in $(seq 100); do
    WESTON_WINDOW="$(xdotool search --classname '^weston-1$' 2>/dev/null | head -n 1)"
    [ -n "$WESTON_WINDOW" ] && break
    sleep 0.05
done
[ -n "$WESTON_WINDOW" ] || fail "weston's window did not show"

# Toplevel windows weston shows, one per line: "TITLE|x0 y0 x1 y1" (its own coordinates, which are
# those of its X window).
wayland_windows() {
    WAYLAND_DISPLAY="$SOCKET" timeout 5 weston-debug scene-graph 2>/dev/null | awk '
        /top-level window \x27/ { t = $0; sub(/.*top-level window \x27/, "", t); sub(/\x27.*/, "", t) }
        /position:/ && t != "" { gsub(/[(),]|->/, " "); print t "|" $2, $3, $4, $5; t = "" }'
}
# wait_for_wayland_window TITLE SECONDS: sets GEOMETRY ("x0 y0 x1 y1") once that window shows.
wait_for_wayland_window() {
    local line i
    for ((i = 0; i < $2 * 10; i++)); do
        if line="$(wayland_windows | grep -F -m 1 "$1|")"; then
            GEOMETRY="${line#*|}"
            return 0
        fi
        kill -0 "$APP" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}
# The program and the launches that talk to it, as a Wayland desktop starts them.
# LUTEM_KEEP_LIBRARIES (see KeepLibraries.cpp) keeps Mesa's driver loaded to the end.
WAYLAND_SESSION=(env -u DISPLAY WAYLAND_DISPLAY="$SOCKET" QT_QPA_PLATFORM=wayland
    ${LUTEM_KEEP_LIBRARIES:+LD_PRELOAD="$LUTEM_KEEP_LIBRARIES"})

"$PLAY_TONE" lutem_null 1000 120 >/dev/null 2>&1 &
session_owns $!
sleep 2.5 # an idle null sink needs two seconds to follow a new player

LOG="$WORK/app.log"
(cd "$WORK/cwd" && exec "${WAYLAND_SESSION[@]}" "$PROGRAM" --record) >"$LOG" 2>&1 &
APP=$!
session_owns $APP
check "the splash shows" wait_for_wayland_window "Aide et informations" 10
check "the main window shows" wait_for_wayland_window "LuTem MP3 Recorder" 15
echo "  the main window is at $GEOMETRY"
for _ in $(seq 50); do [ -n "$(recordings)" ] && break; sleep 0.1; done
check "it records" test -n "$(recordings)"
sleep 1

# The maximise button Qt draws at the right of the title bar, left of the close button.
read -r X0 Y0 X1 Y1 <<<"$GEOMETRY"
xdotool mousemove --window "$WESTON_WINDOW" $((X1 - 45)) $((Y0 + 12)) click 1
sleep 1
# Drawn again at the pointer's passing: a refused maximisation showed then.
xdotool mousemove --window "$WESTON_WINDOW" $((X0 + 200)) $((Y0 + 200))
sleep 0.5
xdotool mousemove --window "$WESTON_WINDOW" $((X0 + 300)) $((Y0 + 250))
sleep 1
check "a click on maximise leaves the program running" kill -0 "$APP"
import -window "$WESTON_WINDOW" "$SHOT" 2>/dev/null || echo "note: no screenshot"
sleep 1

(cd "$WORK/cwd" && exec "${WAYLAND_SESSION[@]}" "$PROGRAM" --stop) >"$WORK/stop.log" 2>&1
check "--stop is done" [ $? -eq 0 ]
check "the --stop launch wrote no sanitizer report" no_sanitizer_report "$WORK/stop.log"
FILE="$(recordings)"
check "one recording" test "$(recordings | wc -l)" -eq 1
check "it holds the tone it recorded" check_tone "$FILE" 2.0
quit_app "$APP" "$LOG"
if grep -q -E "Protocol error|Wayland connection" "$LOG"; then
    sed 's/^/  app: /' "$LOG"
    check "no Wayland protocol error" false
fi

[ "$failures" -eq 0 ] || exit 1
echo "the recorder records and stops as a Wayland client, and outlives a maximisation"
