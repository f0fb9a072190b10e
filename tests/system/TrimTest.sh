#!/usr/bin/env bash
# Trimming through the real program, as a user does it: a recording of a tone made with R and
# Escape, then a right click on it in the list, "Rogner..." in its menu, the part typed in the
# dialog and Enter. The file then holds that part (the frames copied, the start silent then clean),
# the original is in the Trash, and nothing else is left in the folder.
#   TrimTest.sh PROGRAM PLAY_TONE MEASURE
set -uo pipefail
PROGRAM="$1" PLAY_TONE="$2" MEASURE="$3"
source "$(dirname "${BASH_SOURCE[0]}")/desktop_session.sh"
start_desktop_session

"$PLAY_TONE" lutem_null 1000 60 &
session_owns $!
sleep 2.5
launch_recorder "$WORK/app.log"
sleep 0.5
xdotool key r
sleep 5
xdotool key Escape # stops; the new recording is listed first and plays
sleep 1.5
FILE="$(recordings)"
check "one recording" test -n "$FILE"
WHOLE_SIZE="$(stat -c %s "$FILE")"
check "it holds about 5 s of the tone" check_tone "$FILE" 4.5 6

# The first entry of the list, under the band (104 pixels) and the list's header.
eval "$(xdotool getwindowgeometry --shell "$WID")"
xdotool mousemove $((X + 100)) $((Y + 104 + 36)) click 3
sleep 0.8
xdotool key Down Down Down Return # Lire, Renommer, Rogner...
sleep 1
DIALOG="$(xdotool search --onlyvisible --name '^Rogner$' 2>/dev/null | head -n 1)"
check "the trim dialog opened" test -n "$DIALOG"
xdotool key ctrl+a
xdotool type --delay 20 "00:00:01.0"
xdotool key Tab ctrl+a
xdotool type --delay 20 "00:00:03.5"
xdotool key Return
for _ in $(seq 50); do
    [ "$(stat -c %s "$FILE" 2>/dev/null || echo "$WHOLE_SIZE")" != "$WHOLE_SIZE" ] && break
    sleep 0.1
done
sleep 0.5
TRASHED="$WORK/home/.local/share/Trash/files/$(basename "$FILE")"
check "the original is in the Trash, whole" [ "$(stat -c %s "$TRASHED" 2>/dev/null)" = "$WHOLE_SIZE" ]
# 2.5 s of it, on frame boundaries, after a frame or two of silence.
check "the recording now holds the 2.5 s asked for" check_tone "$FILE" 2.3 2.7
check "nothing else is left in the folder" \
    [ "$(find "$FOLDER" -mindepth 1 | wc -l)" -eq 1 ]
TAGS="$(ffprobe -v error -show_entries format_tags=date -of default=nw=1 "$FILE")"
check "its date tag is kept ($TAGS)" grep -q "^TAG:date=" <<<"$TAGS"

quit_app "$APP" "$WORK/app.log"

[ "$failures" -eq 0 ] || exit 1
echo "the recording was trimmed through its menu"
