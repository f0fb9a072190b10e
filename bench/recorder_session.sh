# Shared by the benchmarks that measure the real recorder: a private sound server (scripts/
# common.sh), an X display of their own (Xvfb), a work folder with its own home, and the recorder
# started there with its window focused. Source it after scripts/common.sh; it sets WORK, FOLDER,
# HZ, DISPLAY, and APP while the recorder runs, and ends all of it on exit (a script with more to
# end sets BENCH_PIDS, the PIDs to end as well).
PROGRAM="$BUILD_ROOT/release/src/app/lutem-mp3-recorder"
[ -x "$PROGRAM" ] || { say "build first: scripts/test"; exit 1; }
WORK="$(mktemp -d)"
FOLDER="$WORK/home/Documents/LuTem mp3 Recordings"
HZ=$(getconf CLK_TCK)
BENCH_PIDS=()
end_bench_session() {
    local pid
    for pid in ${APP:-} ${XVFB:-} ${BENCH_PIDS[@]+"${BENCH_PIDS[@]}"}; do
        kill "$pid" 2>/dev/null || true
    done
    stop_sound_server
    rm -rf "$WORK"
}
trap end_bench_session EXIT
start_sound_server

# start_desktop: an X display of its own, and the recorder's folders.
start_desktop() {
    start_private_display /dev/null || { say "Xvfb did not start"; exit 1; }
    XVFB=$XVFB_PID
    sleep 2.5
    mkdir -p "$FOLDER" "$WORK/runtime"
    chmod 700 "$WORK/runtime"
}

# start_recorder: the recorder in WORK (its prefs.ini there), once its window is up and focused;
# WID is its window.
start_recorder() {
    (cd "$WORK" && HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/runtime" exec "$PROGRAM") \
        >/dev/null 2>&1 &
    APP=$!
    sleep 5 # splash, start-up, monitoring running
    local windows
    windows="$(xdotool search --onlyvisible --name "LuTem MP3 Recorder")"
    WID="${windows%%$'\n'*}"
    xdotool windowfocus --sync "$WID"
}

stop_recorder() {
    kill "$APP"
    wait "$APP" 2>/dev/null || true
    APP=
}

ticks() { # ticks PID...: user + system clock ticks of the processes
    local total=0 pid
    for pid in "$@"; do total=$((total + $(awk '{print $14 + $15}' "/proc/$pid/stat"))); done
    echo "$total"
}

percent() { # percent TICKS SECONDS: of one core
    awk -v t="$1" -v hz="$HZ" -v s="$2" 'BEGIN { printf "%.2f", 100 * t / hz / s }'
}

# recorder_recording_cpu SECONDS: starts the recorder, records (key r) for SECONDS after a
# 2-second start, stops (space) and ends it; prints its percentage of one core over that time.
recorder_recording_cpu() {
    start_recorder
    xdotool key r
    sleep 2
    local before after
    before=$(ticks "$APP")
    sleep "$1"
    after=$(ticks "$APP")
    xdotool key space
    sleep 1
    stop_recorder
    percent $((after - before)) "$1"
}

# play_speech SINK: French speech made with espeak-ng, looped into SINK without a pause between
# loops, in the background (its PID in BENCH_PIDS). Speech, not noise or a steady tone: its level
# moves as a voice's does, and a meter that moves is what costs.
play_speech() {
    ensure_packages espeak-ng pulseaudio-utils
    espeak-ng -v fr -s 155 -w "$WORK/speech.wav" \
        "Bonjour à tous. Nous enregistrons aujourd'hui la réunion de l'équipe, qui commence \
        par un tour de table. Chacun dit ce qu'il a fait cette semaine, puis ce qu'il compte \
        faire la semaine prochaine, et ce qui le retient. Ensuite, nous parlerons du budget, \
        des vacances de printemps et du déménagement des bureaux au troisième étage." \
        >/dev/null 2>&1
    (while :; do paplay -d "$1" "$WORK/speech.wav" || exit; done) >/dev/null 2>&1 &
    BENCH_PIDS+=($!)
}
