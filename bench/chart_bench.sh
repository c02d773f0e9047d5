#!/usr/bin/env bash
# The chart (排行榜, all kinds) of a 100,000-song catalog with 1,000,000 plays, from the key that asks for
# it to the page on the screen, in the station, beside the sqlite3 command running the same query,
# interleaved in one run; and, with a PostgreSQL server, the same for a room on the venue's catalog
# beside psql. The commands' figures are the statement alone as their own timers measure it (sqlite3's
# `.timer on`, whole milliseconds; psql's `\timing`), output to /dev/null, a session of their own for
# each run as the station's is, without the commands' start. Then what writing a play adds to a song's end (the
# player's part: the history's writer does the rest on its own thread). Prints min and median of each
# and the ratios of medians.
#
#   bench/chart_bench.sh [BUILD_DIR] [RUNS]     (defaults: build-test, 9; needs the sqlite3 command)
#   KARAOKE_BENCH_PG=CONNINFO bench/chart_bench.sh ...   also on that empty database or schema (psql)
#
# Without DISPLAY the station draws on an offscreen screen of 1920 x 1080; under Xvfb give DISPLAY.
set -euo pipefail
build=${1:-build-test}
runs=${2:-9}
command -v sqlite3 >/dev/null || { echo "chart_bench.sh: needs the sqlite3 command (apt-get install sqlite3)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pg=${KARAOKE_BENCH_PG:-}

ratio() {  # station-file reference-file label
  python3 - "$1" "$2" "$3" <<'PY'
import statistics, sys
a = [float(x) for x in open(sys.argv[1])]
b = [float(x) for x in open(sys.argv[2])]
label = sys.argv[3]
print(f"station chart, key to page drawn ({label}): min {min(a):.1f} ms, median {statistics.median(a):.1f} ms ({len(a)} runs)")
print(f"{label} command, same query (statement alone): min {min(b):.1f} ms, median {statistics.median(b):.1f} ms")
print(f"station/{label} = {statistics.median(a) / statistics.median(b):.2f}")
PY
}

# The statement alone, in a session of its own, by the command's own timer: one line of milliseconds.
sqlite3_ms() {  # file query
  printf '.output /dev/null\n.timer on\n%s;\n' "$2" | sqlite3 "$1" |
    awk '/^Run Time: real/ {printf "%.2f\n", $4 * 1000; exit}'
}
psql_ms() {  # conninfo query
  printf '\\o /dev/null\n\\timing on\n%s;\n' "$2" | psql -X -q "$1" |
    awk '/^Time: / {printf "%.2f\n", $2; exit}'
}

# One station folder on its own file, one (with KARAOKE_BENCH_PG) on the server.
"$build/chart_bench" --make "$work/room" 2>/dev/null
[ -n "$pg" ] && "$build/chart_bench" --make "$work/venue" "$pg" 2>/dev/null

: >"$work/a"; : >"$work/b"; : >"$work/c"; : >"$work/d"
for _ in $(seq "$runs"); do
  "$build/chart_bench" --station "$work/room" 2>/dev/null | awk '{print $2}' >>"$work/a"
  query=$("$build/chart_bench" --sql "$work/room" 2>/dev/null)
  sqlite3_ms "$work/room/karaoke.mdb" "$query" >>"$work/b"
  if [ -n "$pg" ]; then
    "$build/chart_bench" --station "$work/venue" 2>/dev/null | awk '{print $2}' >>"$work/c"
    psql_ms "$pg" "$query" >>"$work/d"
  fi
done
ratio "$work/a" "$work/b" sqlite3
[ -n "$pg" ] && ratio "$work/c" "$work/d" psql

echo "writing a play at a song's end, on the room's file:"
"$build/chart_bench" --write "$work/room" 2>/dev/null
if [ -n "$pg" ]; then
  echo "on the venue's server:"
  "$build/chart_bench" --write "$work/venue" 2>/dev/null
fi
