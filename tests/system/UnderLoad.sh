#!/usr/bin/env bash
# Runs a command while two busy loops keep both cores of the machine busy (another program that
# takes the processor: a video call, a build), and ends with the command's exit code.
#   UnderLoad.sh COMMAND [ARGUMENTS...]
set -uo pipefail
HOGS=()
trap 'kill "${HOGS[@]}" 2>/dev/null; wait "${HOGS[@]}" 2>/dev/null' EXIT
for _ in 1 2; do
    sh -c 'while :; do :; done' &
    HOGS+=($!)
done
"$@"
