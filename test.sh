#!/usr/bin/env bash
# Installs what is missing, builds the station with its tests and runs every test through ctest. It
# starts what the tests need (a virtual X display for the screenshot tests, a private PulseAudio server
# with a sine source for the recording tests, a private CUPS server whose default printer is a PDF queue
# for the printing tests, a private PostgreSQL server for the shared-catalog tests) and stops it afterwards.
#
#   ./test.sh [CTEST ARGS]             the suite, built in build-test/
#   ./test.sh --sanitize [CTEST ARGS]  the suite built with AddressSanitizer and UndefinedBehaviorSanitizer,
#                                      in build-sanitize/; any report fails the test that made it
#   CXX=clang++ ./test.sh ...          either, built with Clang in build-test-clang/ (build-sanitize-clang/)
set -euo pipefail
cd "$(dirname "$0")"
# A folder of its own for each compiler: CMake keeps the compiler a build folder was first made with.
compiler=""
case "$(basename "${CXX:-c++}")" in clang++*) compiler=-clang ;; esac
build=build-test$compiler
sanitize=OFF
if [ "${1:-}" = --sanitize ]; then
  shift
  build=build-sanitize$compiler
  sanitize=ON
  # Qt, Mesa and PulseAudio keep caches for the life of the process: leaks at exit are not the station's.
  export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:${ASAN_OPTIONS:-}"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
fi
./scripts/deps.sh test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKARAOKE_TESTS=ON -DKARAOKE_BENCH=ON \
  -DKARAOKE_SANITIZE="$sanitize" -DKARAOKE_WERROR=ON >/dev/null
cmake --build "$build"

services=$(mktemp -d /tmp/karaoke-test.XXXXXX)
xvfb_pids=()
cleanup() {
  for pid in "${xvfb_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ -x scripts/pulse-test-server.sh ] && scripts/pulse-test-server.sh stop "$services/pulse" >/dev/null 2>&1 || true
  [ -x scripts/cups-test-server.sh ] && scripts/cups-test-server.sh stop "$services/cups" >/dev/null 2>&1 || true
  [ -x scripts/pg-test-server.sh ] && scripts/pg-test-server.sh stop "$services/pg" >/dev/null 2>&1 || true
  rm -rf "$services"
}
trap cleanup EXIT

# One virtual display for each screen size the screenshot tests run at, each on the first free number:
# the station sizes itself from the screen it finds, as on a venue's television. KARAOKE_XVFB_DISPLAY
# names the 1024 x 768 one, KARAOKE_XVFB_DISPLAY_<W>x<H> each of them.
n=90
for size in 1024x768 1920x1080 3840x2160 1280x720; do
  display=""
  for n in $(seq "$n" 160); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 "${size}x24" -nolisten tcp >"$services/xvfb-$size.log" 2>&1 &
    xvfb_pids+=($!)
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    display=":$n"
    n=$((n + 1))
    break
  done
  if [ -z "$display" ] || [ ! -e "/tmp/.X11-unix/X${display#:}" ]; then
    echo "test.sh: could not start Xvfb at $size for the screenshot tests; see $services/xvfb-$size.log" >&2
    exit 1
  fi
  export "KARAOKE_XVFB_DISPLAY_$size=$display"
  [ "$size" = 1024x768 ] && export KARAOKE_XVFB_DISPLAY="$display"
done

if [ -x scripts/pulse-test-server.sh ]; then
  pulse_env=$(scripts/pulse-test-server.sh start "$services/pulse")
  export ${pulse_env?}
fi

# CUPS_SERVER names the print server's socket, KARAOKE_PRINT_OUT the folder its jobs land in. PRINTER and
# LPDEST would choose another printer than the server's default.
if [ -x scripts/cups-test-server.sh ]; then
  cups_env=$(scripts/cups-test-server.sh start "$services/cups")
  export ${cups_env?}
  unset PRINTER LPDEST
fi

# A private PostgreSQL server, on a Unix socket only, for the tests on a venue's shared catalog (pg.*).
if [ -x scripts/pg-test-server.sh ]; then
  pg_env=$(scripts/pg-test-server.sh start "$services/pg")
  export "$pg_env"
fi

ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@"
