#!/usr/bin/env bash
# CPU cost of the capture path: a private sound server with noise playing into its null sink,
# the monitor captured for 10 s by bench/CaptureCpu.
#   bench/capture_cpu.sh [seconds] [player latency in ms]
# The server pushes captured audio as often as its source renders, and a null sink renders at the
# latency its player asks for: 200 ms is a music player's; a low-latency player (25 to 50 ms)
# makes the server push four to six times as often, and libpulse's own handling of each push
# then dominates the cost.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"
trap 'kill $PLAYER 2>/dev/null || true; stop_sound_server' EXIT
start_sound_server
pacat --latency-msec="${2:-200}" -d lutem_null --rate=44100 --channels=2 --format=s16le \
    </dev/urandom &
PLAYER=$!
sleep 2.5 # the null sink's first two-second block
"$BUILD_ROOT/release/bench/capture_cpu" "${1:-10}"
