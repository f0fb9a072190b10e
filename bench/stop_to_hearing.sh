#!/usr/bin/env bash
# From the Stop command to the first sample of the new recording reaching the output, on a private
# sound server (the real main window offscreen; see StopToHearingBench.cpp).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"
ensure_packages pulseaudio pulseaudio-utils
BENCH="$BUILD_ROOT/release/bench/stop_to_hearing_bench"
[ -x "$BENCH" ] || { say "build first: scripts/test"; exit 1; }
trap stop_sound_server EXIT
start_sound_server
"$BENCH"
