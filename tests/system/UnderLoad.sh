#!/usr/bin/env bash
# Runs a command while two busy loops keep both cores of the machine busy (another program that
# takes the processor: a video call, a build), and ends with the command's exit code.
#   UnderLoad.sh COMMAND [ARGUMENTS...]
# LUTEM_UNDER_LOAD_TRIES=N runs the command up to N times until it passes. A failed try is never
# silent: its output is kept, and a line beginning "UNDER LOAD: FAILED TRY" says it failed. It is
# there for a known fault under load that is being worked on, not as a way to hide one.
set -uo pipefail
HOGS=()
trap 'kill "${HOGS[@]}" 2>/dev/null; wait "${HOGS[@]}" 2>/dev/null' EXIT
for _ in 1 2; do
    sh -c 'while :; do :; done' &
    HOGS+=($!)
done
tries="${LUTEM_UNDER_LOAD_TRIES:-1}"
for try in $(seq "$tries"); do
    "$@"
    status=$?
    [ "$status" -eq 0 ] || [ "$status" -eq 77 ] && exit "$status" # passed, or skipped
    [ "$try" -lt "$tries" ] && echo "UNDER LOAD: FAILED TRY $try of $tries (exit $status), trying again"
done
exit "$status"
