#!/usr/bin/env bash
# The README's first command as a new user types it: scripts/run, from a working directory of
# their own, on a desktop (Xvfb) with a sound server. It passes when the main window appears and
# fails as soon as scripts/run ends without showing it.
#   ScriptsRunTest.sh SOURCE_DIR BUILD_ROOT
set -uo pipefail
SOURCE_DIR="$1"
export LUTEM_BUILD_ROOT="$2"
source "$(dirname "${BASH_SOURCE[0]}")/desktop_session.sh"
start_desktop_session

cd "$WORK/cwd" || exit 1
"$SOURCE_DIR/scripts/run" >"$WORK/app.log" 2>&1 &
RUN=$!
session_owns $RUN
# Generous: scripts/run checks the packages and brings the build up to date first.
wait_for_window "$RUN" "LuTem MP3 Recorder" 240 || fail "scripts/run did not bring up the main window"
echo "the main window appeared (window $WID)"
[ -d "$WORK/home/Documents/LuTem mp3 Recordings" ] || fail "no recordings folder in the documents"
echo "1 passed, 0 failed"
