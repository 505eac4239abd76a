#!/usr/bin/env bash
# Installs the Debian packages the build needs, only when something is missing.
set -euo pipefail
# dpkg-dev and file: the Debian package (cpack -G DEB) and its dependency list.
# postgresql: the tests run every database test on a throwaway server too (scripts/test.sh).
# sqlcipher: the engine's stock shell, with which a test opens the file as a technician would.
# qt6-translations-l10n: Qt's own dialogs and menus in Portuguese (a test checks them).
# qt6-charts-dev: the reports window's sales charts; its build files also look for Qt's
# OpenGL module (libqt6opengl6-dev), which the package does not bring itself.
# zbar-tools: a test reads the PIX QR code back with its zbarimg.
pkgs=(cmake g++ make pkg-config qt6-base-dev qt6-serialport-dev libsqlcipher-dev libsodium-dev libpq-dev libgl-dev libqrencode-dev qt6-charts-dev
      libqt6opengl6-dev dpkg-dev file postgresql sqlcipher qt6-translations-l10n zbar-tools)
for arg in "$@"; do
    case "$arg" in
    --gui) pkgs+=(qt6-qpa-plugins fonts-dejavu-core) ;;
    # Optional: only the benchmarks in bench/ use it; the build leaves them out without it.
    --bench) pkgs+=(libbenchmark-dev) ;;
    esac
done
missing=()
for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
