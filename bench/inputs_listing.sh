#!/usr/bin/env bash
# Listing the recording inputs of a private sound server with 20 sources (InputsListingBench.cpp).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"
ensure_packages pulseaudio pulseaudio-utils
BENCH="$BUILD_ROOT/release/bench/inputs_listing_bench"
[ -x "$BENCH" ] || { say "build first: scripts/test"; exit 1; }
trap stop_sound_server EXIT
start_sound_server
"$BENCH"
