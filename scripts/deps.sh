#!/usr/bin/env bash
# Installs the Debian packages the station needs that are missing. Usage: deps.sh run|test
# Uses sudo when not run as root. Safe to run any number of times.
set -euo pipefail

# qt6-websockets-dev: the CMake package of Qt HTTP Server needs Qt WebSockets' own, which apt leaves out.
run_packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-multimedia-dev
  libsqlite3-dev mpv
  ffmpeg fonts-arphic-ukai fonts-arphic-uming pulseaudio-utils
  libcups2-dev qt6-httpserver-dev qt6-websockets-dev libqrencode-dev libpq-dev libicu-dev
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth pulseaudio pulseaudio-utils poppler-utils sox imagemagick
  cups cups-client zbar-tools chromium sqlite3 xdotool postgresql procps time
)

packages=("${run_packages[@]}")
if [ "${1:-run}" = test ]; then packages+=("${test_packages[@]}"); fi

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
