#!/usr/bin/env bash
# Installs what is missing, builds the station in Release and starts it from the station folder
# station/ (kept across rebuilds), which is the default station of a program run from its build tree.
# Arguments go to the program, e.g. ./run.sh --no-demo
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh run
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DKARAOKE_TESTS=OFF -DKARAOKE_BENCH=OFF >/dev/null
cmake --build build --target zintar-karaoke
exec ./build/zintar-karaoke "$@"
