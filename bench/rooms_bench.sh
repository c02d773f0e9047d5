#!/bin/sh
# A hundred rooms and a manager on one private PostgreSQL server set as a default one (max_connections
# 100, fsync and synchronous commits on), holding the 1,000,000-song benchmark catalog.
#
#   bench/rooms_bench.sh [BUILD_DIR] [rooms_bench ARGS]     (BUILD_DIR default build-test)
#
# The server lives in KARAOKE_ROOMS_PG_DIR (default /var/tmp/karaoke-rooms-pg) and is kept when the run
# ends, with its catalog: the first run makes and copies the catalog (some minutes), later runs reuse it.
# `bench/rooms_bench.sh --stop` stops the server; removing the folder throws it away.
# KARAOKE_ROOMS_MAX_CONNECTIONS sets the server's max_connections instead of a default server's 100.
set -eu
cd "$(dirname "$0")/.."
dir=${KARAOKE_ROOMS_PG_DIR:-/var/tmp/karaoke-rooms-pg}
if [ "${1:-}" = --stop ]; then
    exec scripts/pg-test-server.sh stop "$dir"
fi
build=build-test
if [ $# -gt 0 ] && [ -d "$1" ]; then
    build=$1
    shift
fi
[ -x "$build/rooms_bench" ] || {
    echo "$0: build $build/rooms_bench first (cmake --build $build --target rooms_bench)" >&2
    exit 1
}
mkdir -p "$dir"
pg=$(scripts/pg-test-server.sh start "$dir" | sed -n 's/^KARAOKE_TEST_PG=//p')
# A default server's limits and durability (the test server's own settings are for speed).
psql -X -q "$pg" -c "ALTER SYSTEM SET max_connections = ${KARAOKE_ROOMS_MAX_CONNECTIONS:-100}" -c 'ALTER SYSTEM SET fsync = on' \
    -c 'ALTER SYSTEM SET synchronous_commit = on' -c 'ALTER SYSTEM SET full_page_writes = on'
if [ "$(psql -X -At "$pg" -c 'SHOW max_connections')" != "${KARAOKE_ROOMS_MAX_CONNECTIONS:-100}" ] ||
    [ "$(psql -X -At "$pg" -c 'SHOW fsync')" != on ]; then
    scripts/pg-test-server.sh stop "$dir"
    scripts/pg-test-server.sh start "$dir" >/dev/null
fi
KARAOKE_BENCH_PG=$pg KARAOKE_BENCH_SONGS=${KARAOKE_BENCH_SONGS:-1000000} "$build/rooms_bench" "$@"
