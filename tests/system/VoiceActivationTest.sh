#!/usr/bin/env bash
# Recording only while there is sound, through the real program: "Enregistrer seulement quand il y
# a du son" set in prefs.ini, R pressed, then the input hears 4 s of nothing, 2 s of tone, 8 s of
# nothing, 2 s of tone and 4 s of nothing before Escape. The file holds each tone with the second
# before it and the three seconds after it (12 s in all, the tones at 1-3 s and 7-9 s, within
# 0.3 s), and no click at the joins: nothing but silence between the tones.
#   VoiceActivationTest.sh PROGRAM PLAY_TONE MEASURE
set -uo pipefail
PROGRAM="$1" PLAY_TONE="$2" MEASURE="$3"
source "$(dirname "${BASH_SOURCE[0]}")/desktop_session.sh"
start_desktop_session

printf '[Recording]\nVoiceActivated=1\n' >"$WORK/cwd/prefs.ini"
launch_recorder "$WORK/app.log"
xdotool key r
sleep 4
"$PLAY_TONE" lutem_null 1000 2 || fail "the first tone did not play" # 2 s, then 0.5 s more
sleep 7.5
"$PLAY_TONE" lutem_null 1000 2 || fail "the second tone did not play"
sleep 3.5
xdotool key Escape # stops; the new recording is listed first and plays
sleep 1.5
FILE="$(recordings)"
check "one recording" test -n "$FILE"
check "it holds the two tones' 4 s and lasts 12 s" check_tone "$FILE" 3.6 12.3

MEASURED="$("$MEASURE" "$FILE" 2>&1)"
read -r SECONDS_LONG _ <<<"${MEASURED%%$'\n'*}"
check "it lasts 12 s ($SECONDS_LONG)" awk -v s="$SECONDS_LONG" 'BEGIN { exit !(s >= 11.7 && s <= 12.3) }'
# Where the tone is not: before the first, between the two and after the second.
GAPS="$(sed -n 's/^gap \([0-9.]*\)-\([0-9.]*\) s$/\1 \2/p' <<<"$MEASURED")"
echo "  without tone:" $GAPS
check "the tones are at 1-3 s and 7-9 s" awk -v gaps="$GAPS" -v end="$SECONDS_LONG" 'BEGIN {
    n = split(gaps, g, " ")
    if (n != 6) exit 1
    want[1] = 0; want[2] = 1; want[3] = 3; want[4] = 7; want[5] = 9; want[6] = end
    for (i = 1; i <= 6; i++) if (g[i] - want[i] > 0.3 || want[i] - g[i] > 0.3) exit 1
}'
# The joins lie in the silence: a click there would be a sound in it, and split a stretch without
# tone above. Splices inside the tones are the tone players' own (a capture hiccup under ASan).
sed -n '/^channel/s/^/  /p' <<<"$MEASURED"

quit_app "$APP" "$WORK/app.log"

[ "$failures" -eq 0 ] || exit 1
echo "the recording kept the two sounds with their margins, and nothing of the waits"
