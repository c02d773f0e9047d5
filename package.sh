#!/usr/bin/env bash
# Installs what is missing, builds the station in Release (in build-package/, without the tests) and
# makes its Debian package, zintar-karaoke_<version>_amd64.deb, in the top folder. A room installs it
# with: sudo apt install ./zintar-karaoke_<version>_amd64.deb
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh package
# Debian's hardening flags (stack protector, fortified calls, read-only relocations, immediate binding).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DKARAOKE_TESTS=OFF -DKARAOKE_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build build-package
(cd build-package && cpack -G DEB >/dev/null)
deb=$(cd build-package && ls zintar-karaoke_*_amd64.deb)
mv -f "build-package/$deb" .
echo "$PWD/$deb"
