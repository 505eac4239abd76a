#!/usr/bin/env bash
# Makes the Debian package from a build folder and checks what it holds.
#   bash scripts/package.sh [build folder, default build] [output folder, default <build>/package]
# Fails, naming it, on any file missing from the package.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
out="${2:-$build/package}"

rm -rf "$out"
mkdir -p "$out"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" > "$out/cpack.log" 2>&1 || {
    cat "$out/cpack.log"
    exit 1
}
deb="$(ls "$out"/varunda_*.deb)"
echo "Package: $deb"

contents="$(dpkg-deb -c "$deb" | awk '{print $6}')"
expected=(
    ./usr/bin/varunda
    ./usr/share/applications/varunda.desktop
    ./usr/share/icons/hicolor/128x128/apps/varunda.png
    ./usr/share/doc/varunda/copyright
)
for form in "$root"/forms/*.rpt; do
    [ -e "$form" ] && expected+=("./usr/share/varunda/$(basename "$form")")
done
status=0
for f in "${expected[@]}"; do
    if ! grep -qx -- "$f" <<< "$contents"; then
        echo "missing from the package: $f"
        status=1
    fi
done

# Dependencies computed from the shared libraries the program links, and Qt's translations.
depends="$(dpkg-deb -f "$deb" Depends)"
for lib in libqt6widgets6 libsqlcipher0 libsodium23 libc6 qt6-translations-l10n; do
    if ! grep -q "$lib" <<< "$depends"; then
        echo "missing dependency: $lib (Depends: $depends)"
        status=1
    fi
done
# A description in both languages.
description="$(dpkg-deb -f "$deb" Description)"
for words in "telephone orders" "pedidos por telefone"; do
    grep -q "$words" <<< "$description" || { echo "description lacks \"$words\""; status=1; }
done
# The desktop entry puts the program in the Office menu.
entry="$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/applications/varunda.desktop)"
for line in "Exec=varunda" "Icon=varunda" "Categories=Office;"; do
    grep -qx -- "$line" <<< "$entry" || { echo "desktop entry lacks $line"; status=1; }
done

[ $status -eq 0 ] && echo "Package contents checked."
exit $status
