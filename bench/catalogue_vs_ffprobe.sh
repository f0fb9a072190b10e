#!/usr/bin/env bash
# Measuring a folder of 500 one-minute 128 kbit/s recordings, as the catalogue does, against
# ffprobe reading the duration of the same files. Warm cache.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"
ensure_packages ffmpeg bc
BIN="$BUILD_ROOT/release/bench"
[ -x "$BIN/catalogue_bench" ] || { say "build first: scripts/test"; exit 1; }
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
"$BIN/mp3_encode_bench" --make-noise "$WORK/minute.wav" 60
"$BIN/mp3_encode_bench" "$WORK/minute.wav" "$WORK/minute.mp3"
mkdir "$WORK/recordings"
for i in $(seq -w 1 500); do cp "$WORK/minute.mp3" "$WORK/recordings/enr2026-12-15-10-00-$i.mp3"; done
"$BIN/catalogue_bench" "$WORK/recordings" 3
cat "$WORK"/recordings/*.mp3 >/dev/null
start=$(date +%s.%N)
for f in "$WORK"/recordings/*.mp3; do
    ffprobe -v error -show_entries format=duration -of csv=p=0 "$f" >/dev/null
done
end=$(date +%s.%N)
printf 'ffprobe: %.3f ms per file\n' "$(echo "($end - $start) * 1000 / 500" | bc -l)"
