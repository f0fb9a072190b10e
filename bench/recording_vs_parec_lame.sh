#!/usr/bin/env bash
# Recording at 128 kbit/s, side by side in one run: the recorder (its window shown under Xvfb, the
# meter and the time moving) against `parec | lame -r -b 128 -` recording the same source of the
# same private sound server (a tone playing into its null sink). Each round measures one, then the
# other, for the same time; CPU is user + system time of the processes over that time.
#   bench/recording_vs_parec_lame.sh [seconds per measure, default 30] [rounds, default 3]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"
ensure_packages xvfb xdotool pulseaudio pulseaudio-utils lame
SECONDS_TO_MEASURE="${1:-30}"
ROUNDS="${2:-3}"
PROGRAM="$BUILD_ROOT/release/src/app/lutem-mp3-recorder"
PLAY_TONE="$BUILD_ROOT/release/tests/system/play_tone"
[ -x "$PROGRAM" ] && [ -x "$PLAY_TONE" ] || { say "build first: scripts/test"; exit 1; }
WORK="$(mktemp -d)"
cleanup() {
    for p in ${APP:-} ${PAREC:-} ${LAME:-} ${TONE:-} ${XVFB:-}; do kill "$p" 2>/dev/null || true; done
    stop_sound_server
    rm -rf "$WORK"
}
trap cleanup EXIT
start_sound_server
"$PLAY_TONE" lutem_null 1000 100000 >/dev/null 2>&1 &
TONE=$!
for number in $(seq 170 399); do
    [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ] || break
done
Xvfb ":$number" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
XVFB=$!
export DISPLAY=":$number"
sleep 2.5
mkdir -p "$WORK/home/Documents" "$WORK/runtime"
chmod 700 "$WORK/runtime"
printf '[QualityRecord]\nQuality=1\n' >"$WORK/prefs.ini"
HZ=$(getconf CLK_TCK)

ticks() { # ticks PID...: user + system clock ticks of the processes
    local total=0 pid
    for pid in "$@"; do total=$((total + $(awk '{print $14 + $15}' "/proc/$pid/stat"))); done
    echo "$total"
}
percent() { awk -v t="$1" -v hz="$HZ" -v s="$SECONDS_TO_MEASURE" 'BEGIN { printf "%.2f", 100 * t / hz / s }'; }

measure_recorder() {
    (cd "$WORK" && HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/runtime" exec "$PROGRAM") >/dev/null 2>&1 &
    APP=$!
    sleep 5 # splash, start-up, monitoring running
    local windows wid before after
    windows="$(xdotool search --onlyvisible --name "LuTem MP3 Recorder")"
    wid="${windows%%$'\n'*}"
    xdotool windowfocus --sync "$wid"
    xdotool key r
    sleep 2
    before=$(ticks "$APP")
    sleep "$SECONDS_TO_MEASURE"
    after=$(ticks "$APP")
    xdotool key space
    sleep 1
    kill "$APP"
    wait "$APP" 2>/dev/null || true
    APP=
    percent $((after - before))
}

measure_parec_lame() {
    # A pipe of two processes started apart, so that each one's PID is known.
    mkfifo "$WORK/pcm"
    parec -d lutem_null.monitor --format=s16le --rate=44100 --channels=2 >"$WORK/pcm" &
    PAREC=$!
    lame --quiet -r -b 128 - "$WORK/parec.mp3" <"$WORK/pcm" 2>/dev/null &
    LAME=$!
    sleep 2
    local before after
    before=$(ticks "$PAREC" "$LAME")
    sleep "$SECONDS_TO_MEASURE"
    after=$(ticks "$PAREC" "$LAME")
    kill "$PAREC" 2>/dev/null || true
    wait "$PAREC" "$LAME" 2>/dev/null || true
    PAREC= LAME=
    rm -f "$WORK/pcm"
    percent $((after - before))
}

ours=() theirs=()
for round in $(seq "$ROUNDS"); do
    o=$(measure_recorder)
    t=$(measure_parec_lame)
    ours+=("$o") theirs+=("$t")
    printf 'round %d: recorder %s %%   parec | lame %s %% of one core over %d s\n' "$round" "$o" "$t" \
        "$SECONDS_TO_MEASURE"
done
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
mo=$(median "${ours[@]}")
mt=$(median "${theirs[@]}")
awk -v o="$mo" -v t="$mt" 'BEGIN {
    printf "median: recorder %.2f %%, parec | lame %.2f %%, ratio recorder / (parec | lame) %.2f\n",
        o, t, o / t }'
