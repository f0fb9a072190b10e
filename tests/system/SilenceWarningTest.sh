#!/usr/bin/env bash
# A recording of nothing but silence is told: the real program under Xvfb records the monitor of a
# null sink nobody plays into, its window not in front; after 10 s the desktop's notification
# service (python-dbusmock's, on a private session bus) is asked to show the warning, once; a tone
# then clears it (the notification is withdrawn), and the recording goes on to its end.
#   SilenceWarningTest.sh PROGRAM PLAY_TONE MEASURE
set -uo pipefail
PROGRAM="$1" PLAY_TONE="$2" MEASURE="$3"
source "$(dirname "${BASH_SOURCE[0]}")/desktop_session.sh"
start_desktop_session dbus-daemon
/usr/bin/python3 -c 'import dbusmock' 2>/dev/null || skip_or_fail "python3-dbusmock is missing"

# The session bus of the test's own, with the notification service on it.
dbus-daemon --session --nofork --nopidfile --print-address=1 \
    --address="unix:path=$WORK/session-bus" >"$WORK/bus-address" 2>/dev/null &
session_owns $!
for _ in $(seq 100); do [ -s "$WORK/bus-address" ] && break; sleep 0.05; done
export DBUS_SESSION_BUS_ADDRESS="$(head -n 1 "$WORK/bus-address")"
/usr/bin/python3 -m dbusmock --template notification_daemon >/dev/null 2>&1 &
session_owns $!
mock() { # mock METHOD ARGS...: a call to the mock's own interface, through python's dbus
    /usr/bin/python3 - "$@" <<'PY'
import sys, dbus
mock = dbus.Interface(dbus.SessionBus().get_object('org.freedesktop.Notifications',
                      '/org/freedesktop/Notifications'), 'org.freedesktop.DBus.Mock')
if sys.argv[1] == 'fix':
    # The template takes a signed id to withdraw; the service's interface takes it unsigned.
    mock.AddMethod('org.freedesktop.Notifications', 'CloseNotification', 'u', '', '')
else:
    for _, args in mock.GetMethodCalls(sys.argv[1]):
        print(str(args[3]) if sys.argv[1] == 'Notify' else 'closed')
PY
}
for _ in $(seq 100); do mock fix 2>/dev/null && break; sleep 0.1; done
shown() { mock Notify | wc -l; }
withdrawn() { mock CloseNotification | wc -l; }

(cd "$WORK/cwd" && exec "$PROGRAM") >"$WORK/app.log" 2>&1 &
APP=$!
session_owns $APP
wait_for_window "$APP" "LuTem MP3 Recorder" 20 || fail "the main window did not appear"
# Recording from a shortcut: the window stays where it is, not in front.
"$PROGRAM" --record >"$WORK/record.log" 2>&1 || fail "--record did not record"
STARTED="$(now)"
sleep 8
check "no warning before 10 s of silence" test "$(shown)" -eq 0
for _ in $(seq 100); do [ "$(shown)" -ge 1 ] && break; sleep 0.1; done
WARNED="$(now)"
check "the desktop is told after 10 s of silence" test "$(shown)" -eq 1
awk -v a="$STARTED" -v b="$WARNED" 'BEGIN { printf "  told %.1f s after the start\n", b - a }'
check "with the window's words" test "$(mock Notify)" = \
    "Aucun son depuis 10 s : vérifiez l'entrée dans les Préférences"
sleep 2
check "once" test "$(shown)" -eq 1

"$PLAY_TONE" lutem_null 1000 10 &
session_owns $!
for _ in $(seq 100); do [ "$(withdrawn)" -ge 1 ] && break; sleep 0.1; done
check "sound back: the warning goes" test "$(withdrawn)" -eq 1
sleep 1
"$PROGRAM" --stop >"$WORK/stop.log" 2>&1 || fail "--stop did not stop"
check "the launches wrote no sanitizer report" no_sanitizer_report "$WORK/record.log" \
    "$WORK/stop.log"
FILE="$(recordings)"
check "the recording went on to its end" test -n "$FILE"
check "and holds the tone that came" check_tone "$FILE" 0.5
quit_app "$APP" "$WORK/app.log"

[ "$failures" -eq 0 ] || exit 1
echo "a recording of silence is told, and the tone clears it"
