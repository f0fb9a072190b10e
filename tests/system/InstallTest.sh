#!/usr/bin/env bash
# `cmake --install` of this build into temporary DESTDIRs, as a packager or a user does: the
# program, the launcher, the AppStream entry and the icons land where the desktop looks for them,
# and the desktop's own validators accept them. Installed outside Qt's prefix, Qt's French
# translations come along.
#   InstallTest.sh BUILD_DIR APP_ID
set -uo pipefail
BUILD="$1" APP_ID="$2"
source "$(dirname "${BASH_SOURCE[0]}")/desktop_session.sh" # skip_or_fail
for tool in desktop-file-validate appstreamcli; do
    command -v "$tool" >/dev/null ||
        skip_or_fail "$tool is missing (packages desktop-file-utils and appstream)"
done
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
failures=0
check() { # check DESCRIPTION COMMAND...
    local what="$1"
    shift
    if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi
}

DESTDIR="$WORK/usr-root" cmake --install "$BUILD" --prefix /usr >"$WORK/install.log" 2>&1 ||
    { cat "$WORK/install.log"; echo "FAIL: cmake --install"; exit 1; }
ROOT="$WORK/usr-root/usr"
check "the program is installed and runs" "$ROOT/bin/lutem-mp3-recorder" --version
DESKTOP="$ROOT/share/applications/$APP_ID.desktop"
METAINFO="$ROOT/share/metainfo/$APP_ID.metainfo.xml"
echo "--- desktop-file-validate $DESKTOP"
check "desktop-file-validate" desktop-file-validate "$DESKTOP"
echo "--- appstreamcli validate --no-net $METAINFO"
check "appstreamcli validate" appstreamcli validate --no-net "$METAINFO"
check "the launcher keeps the settings in the configuration folder" \
    grep -q '^Exec=lutem-mp3-recorder --xdg-settings' "$DESKTOP"
for size in 16 22 24 32 48 64 128 256; do
    check "icon ${size}x${size}" test -s "$ROOT/share/icons/hicolor/${size}x${size}/apps/$APP_ID.png"
done
check "scalable icon" test -s "$ROOT/share/icons/hicolor/scalable/apps/$APP_ID.svg"
check "no copy of Qt's translations beside Qt's own" \
    test ! -e "$ROOT/share/lutem-mp3-recorder/translations/qtbase_fr.qm"

DESTDIR="$WORK/opt-root" cmake --install "$BUILD" --prefix /opt/lutem >"$WORK/install.log" 2>&1 ||
    { cat "$WORK/install.log"; echo "FAIL: cmake --install into /opt/lutem"; exit 1; }
check "Qt's French translations come along outside Qt's prefix" \
    test -s "$WORK/opt-root/opt/lutem/share/lutem-mp3-recorder/translations/qtbase_fr.qm"

[ "$failures" -eq 0 ] || exit 1
echo "all install checks passed"
