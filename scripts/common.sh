# Shared by scripts/run and scripts/test: where things are, and installing what is missing.
# shellcheck shell=bash

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_ROOT="${LUTEM_BUILD_ROOT:-$ROOT/build}"

BUILD_PACKAGES=(build-essential cmake ninja-build pkg-config qt6-base-dev qt6-svg-dev
    qt6-translations-l10n libmp3lame-dev libmpg123-dev libpulse-dev libgtest-dev
    libbenchmark-dev)
TEST_PACKAGES=(pulseaudio pulseaudio-utils xvfb xauth xdotool clang libclang-rt-14-dev)

say() { printf '%s\n' "lutem: $*" >&2; }

# Installs the given Debian packages that dpkg does not report as installed; nothing else.
ensure_packages() {
    local missing=() pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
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

# configure_tree DIR [cmake options...]: configures once, later calls only rebuild.
configure_tree() {
    local dir="$1"
    shift
    if [ ! -f "$dir/build.ninja" ]; then
        cmake -S "$ROOT" -B "$dir" -G Ninja "$@"
    fi
}
