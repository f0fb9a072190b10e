# Shared by scripts/run and scripts/test: where things are, and installing what is missing.
# shellcheck shell=bash

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_ROOT="${LUTEM_BUILD_ROOT:-$ROOT/build}"
source "$ROOT/scripts/private_display.sh"

BUILD_PACKAGES=(build-essential cmake ninja-build pkg-config qt6-base-dev qt6-svg-dev
    qt6-translations-l10n libmp3lame-dev libmpg123-dev libpulse-dev libspeexdsp-dev
    libwebrtc-audio-processing-dev libgtest-dev
    libbenchmark-dev)
# What the program needs at run time besides its libraries: the font its windows are drawn in, and
# Qt's Wayland platform for Wayland desktops.
RUN_PACKAGES=(fonts-liberation2 qt6-wayland)
TEST_PACKAGES=(pulseaudio espeak-ng pulseaudio-utils xvfb xauth xdotool xclip imagemagick clang
    libclang-rt-14-dev desktop-file-utils appstream python3-dbusmock dbus-daemon dpkg-dev lintian
    file fonts-liberation2 metacity x11-utils locales weston qt6-wayland ffmpeg)

# ensure_locale NAME (fr_FR.UTF-8): the C library's locale, generated when the system lacks it.
ensure_locale() {
    local name="$1" have
    have="$(locale -a 2>/dev/null || true)"
    # locale -a lists "fr_FR.utf8" for "fr_FR.UTF-8".
    [[ $'\n'"$have"$'\n' == *$'\n'"${name%%.*}.utf8"$'\n'* ]] && return 0
    say "generating the $name locale"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    # -c: warnings of the locale's sources do not stop it; whether it was made is checked below.
    "${sudo[@]}" localedef -i "${name%%.*}" -c -f UTF-8 -A /usr/share/locale/locale.alias "$name" ||
        true
    have="$(locale -a 2>/dev/null || true)"
    [[ $'\n'"$have"$'\n' == *$'\n'"${name%%.*}.utf8"$'\n'* ]] && return 0
    say "could not generate the $name locale"
    return 1
}

say() { printf '%s\n' "lutem: $*" >&2; }

# Installs the given Debian packages that dpkg does not report as installed; nothing else.
ensure_packages() {
    local missing=() pkg status
    for pkg in "$@"; do
        # Captured, not piped into `grep -q`: under pipefail a reader that stops early fails the
        # pipeline when the writer dies of SIGPIPE.
        status="$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)"
        [ "$status" = "install ok installed" ] || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    say "installing missing packages: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || { say "need root or sudo to install: ${missing[*]}"; exit 1; }
        sudo=(sudo)
    fi
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# configure_tree DIR [cmake options...]: configures once, later calls only rebuild. Where ccache is
# installed, compilations go through it, with paths taken relative to the checkout so that a
# second clone of the project reuses what the first compiled.
configure_tree() {
    local dir="$1"
    shift
    if [ ! -f "$dir/build.ninja" ]; then
        local launcher=()
        command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
        cmake -S "$ROOT" -B "$dir" -G Ninja "${launcher[@]}" "$@"
    fi
}
if command -v ccache >/dev/null; then
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$ROOT}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
fi

# A private PulseAudio daemon for the tests: its own runtime directory and socket, no user
# configuration, one null sink (its monitor is the default input), never exiting when idle.
# Sets PULSE_SERVER for everything started afterwards; stop_sound_server ends it by its PID, and
# restart_sound_server brings it back on the same socket (a server that crashed and came back).
start_sound_server() {
    SOUND_DIR="$(mktemp -d "${TMPDIR:-/tmp}/lutem-pulse.XXXXXX")"
    mkdir -p "$SOUND_DIR/config" "$SOUND_DIR/home"
    cat >"$SOUND_DIR/default.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$SOUND_DIR/native
load-module module-null-sink sink_name=lutem_null rate=44100 channels=2 sink_properties=device.description=LutemNull
set-default-sink lutem_null
set-default-source lutem_null.monitor
PA
    export PULSE_SERVER="unix:$SOUND_DIR/native"
    launch_sound_server
}

launch_sound_server() {
    HOME="$SOUND_DIR/home" XDG_RUNTIME_DIR="$SOUND_DIR" XDG_CONFIG_HOME="$SOUND_DIR/config" \
        pulseaudio -n -F "$SOUND_DIR/default.pa" --daemonize=no --exit-idle-time=-1 \
        --realtime=no --high-priority=no --use-pid-file=no --log-target=file:"$SOUND_DIR/log" \
        >"$SOUND_DIR/out" 2>&1 &
    SOUND_PID=$!
    local i info
    for i in $(seq 1 100); do
        # Ready once the whole default.pa has run: clients are let in from its first line on, before
        # the null sink exists.
        info="$(LC_ALL=C pactl info 2>/dev/null || true)" # its labels untranslated
        if [[ "$info" == *"Default Source: lutem_null.monitor"* ]]; then
            say "private sound server running (pid $SOUND_PID, $PULSE_SERVER)"
            return 0
        fi
        kill -0 "$SOUND_PID" 2>/dev/null || break
        sleep 0.1
    done
    say "the private sound server did not start:"
    cat "$SOUND_DIR/out" "$SOUND_DIR/log" >&2 2>/dev/null || true
    return 1
}

# kill_sound_server [SIGNAL]: ends the daemon (KILL: as a crash) and keeps its folder.
kill_sound_server() {
    if [ -n "${SOUND_PID:-}" ]; then
        kill "-${1:-TERM}" "$SOUND_PID" 2>/dev/null || true
        wait "$SOUND_PID" 2>/dev/null || true
        SOUND_PID=
    fi
}

restart_sound_server() {
    kill_sound_server
    rm -f "$SOUND_DIR/native"
    launch_sound_server
}

stop_sound_server() {
    kill_sound_server
    [ -n "${SOUND_DIR:-}" ] && rm -rf "$SOUND_DIR"
    SOUND_DIR=
}
