#!/usr/bin/env bash
# The Debian package as a packager and a user meet it: `scripts/package` builds it from this tree
# and names it on its last line; it holds the program, the launcher, the AppStream entry, the icons
# and Debian's documents under /usr; its dependencies are the libraries the program links (found
# by dpkg-shlibdeps) and Qt's platform plugins; lintian finds no error or warning; the program it
# holds runs.
#   PackageTest.sh SOURCE_DIR BUILD_ROOT
set -uo pipefail
SOURCE_DIR="$1" BUILD_ROOT="$2"
for tool in dpkg-deb dpkg-shlibdeps lintian; do
    command -v "$tool" >/dev/null || {
        if [ "${LUTEM_REQUIRE_PULSE:-}" = 1 ]; then echo "FAIL: $tool is missing"; exit 1; fi
        echo "SKIP: $tool is missing (dpkg-dev, lintian; scripts/test installs them)"
        exit 77
    }
done
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
failures=0
check() { # check DESCRIPTION COMMAND...
    local what="$1"
    shift
    if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi
}

LUTEM_BUILD_ROOT="$BUILD_ROOT" "$SOURCE_DIR/scripts/package" >"$WORK/out" 2>"$WORK/err" ||
    { cat "$WORK/err" "$WORK/out"; echo "FAIL: scripts/package"; exit 1; }
DEB="$(tail -n 1 "$WORK/out")"
check "scripts/package names the package on its last line" test -f "$DEB"
case "$DEB" in *.deb) ;; *) echo "FAIL: not a package: $DEB"; exit 1 ;; esac

dpkg-deb -c "$DEB" | awk '{print $NF}' | sed 's|^\./|/|' >"$WORK/contents"
APP_ID=org.example.LutemMp3Recorder
for file in /usr/bin/lutem-mp3-recorder \
    "/usr/share/applications/$APP_ID.desktop" \
    "/usr/share/metainfo/$APP_ID.metainfo.xml" \
    "/usr/share/icons/hicolor/scalable/apps/$APP_ID.svg" \
    "/usr/share/icons/hicolor/48x48/apps/$APP_ID.png" \
    "/usr/share/icons/hicolor/256x256/apps/$APP_ID.png" \
    /usr/share/doc/lutem-mp3-recorder/copyright \
    /usr/share/doc/lutem-mp3-recorder/changelog.gz \
    /usr/share/man/man1/lutem-mp3-recorder.1.gz; do
    check "holds $file" grep -qx -- "$file" "$WORK/contents"
done
check "everything under /usr" bash -c "! grep -v '^/usr/' '$WORK/contents' | grep -v '^/$' | grep -q ."

DEPENDS="$(dpkg-deb -f "$DEB" Depends)"
echo "Depends: $DEPENDS"
for dependency in libc6 libmp3lame0 libmpg123-0 libpulse0 libspeexdsp1 libwebrtc-audio-processing1 \
    libqt6core6 libqt6gui6 \
    libqt6widgets6 libqt6network6 libqt6dbus6 qt6-qpa-plugins fonts-liberation2; do
    check "depends on $dependency" grep -q "\(^\|, \)$dependency\( \|,\|$\)" <<<"$DEPENDS"
done
# Versions come from the libraries' own symbols files, never by hand.
check "library versions from dpkg-shlibdeps" grep -q "libqt6widgets6 (>= " <<<"$DEPENDS"
check "package name and version" test "$(dpkg-deb -f "$DEB" Package Version | tr '\n' ' ')" = \
    "Package: lutem-mp3-recorder Version: $(sed -n 's/^project(LutemMp3Recorder VERSION \([0-9.]*\).*/\1/p' "$SOURCE_DIR/CMakeLists.txt") "

echo "--- lintian"
lintian --fail-on error,warning "$DEB" 2>&1 | grep -v 'running with root privileges' | tee "$WORK/lintian"
check "lintian: no error, no warning" test "${PIPESTATUS[0]}" -eq 0

dpkg-deb -x "$DEB" "$WORK/root"
check "the packaged program runs" "$WORK/root/usr/bin/lutem-mp3-recorder" --version
check "the packaged program is stripped" bash -c "! file '$WORK/root/usr/bin/lutem-mp3-recorder' | grep -q 'not stripped'"

[ "$failures" -eq 0 ] || exit 1
echo "all package checks passed"
