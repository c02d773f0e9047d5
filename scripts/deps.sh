#!/usr/bin/env bash
# Installs the Debian packages the station needs that are missing. Usage: deps.sh run|package|test
# Uses sudo when not run as root. Safe to run any number of times.
set -euo pipefail

# qt6-translations-l10n: Qt's own Traditional Chinese texts of the message boxes and the file dialog.
# fonts-babelstone-han and fonts-hanazono: the ideographs of the extensions, which Taiwanese titles use
# and the AR PL fonts lack (𪜶, 𫝛, 𠢕); BabelStone Han holds part of each extension A to H, HanaMinA and
# HanaMinB all of A to F.
run_packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-multimedia-dev
  libsqlite3-dev mpv
  ffmpeg fonts-arphic-ukai fonts-arphic-uming fonts-babelstone-han fonts-hanazono qt6-translations-l10n pulseaudio-utils
  libcups2-dev libqrencode-dev libpq-dev libicu-dev
  mdbtools-dev libaubio-dev libfftw3-dev
)
# Making the Debian package: dpkg-shlibdeps (dpkg-dev) and file, which CPack runs.
package_packages=(dpkg-dev file)
# fcitx5 with 注音 and its Qt 6 module on a D-Bus session bus: the kiosk session's Chinese input, which
# the package test types into. python3 asks a window to close as a window manager does.
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth pulseaudio pulseaudio-utils poppler-utils sox imagemagick
  cups cups-client zbar-tools chromium sqlite3 xdotool postgresql procps time
  mdbtools lintian systemd clang-format clang-tidy
  fcitx5 fcitx5-chewing fcitx5-frontend-qt6 dbus-daemon dbus-bin python3
)

packages=("${run_packages[@]}")
case "${1:-run}" in
  package) packages+=("${package_packages[@]}") ;;
  test) packages+=("${package_packages[@]}" "${test_packages[@]}") ;;
esac
# CXX=clang++ ./test.sh: Clang, and its sanitizers' run-time libraries for ./test.sh --sanitize.
case "$(basename "${CXX:-c++}")" in clang++*) packages+=(clang libclang-rt-14-dev) ;; esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq "${missing[@]}"
