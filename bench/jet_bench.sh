#!/usr/bin/env bash
# Converting the old station's Access catalog: a 100,000-song Jet 4 file (2,000 singers) copied into a
# new station catalog by `zintar-karaoke --copy-catalog`, beside the floor of mdb-export of both tables
# piped into the sqlite3 command's .import and inserted into the same tables with the station's indexes
# (the schema of a catalog the station made; the floor computes no sort keys, the station does), in one
# transaction each, interleaved in one run. Prints wall time (min and median) and peak memory of each,
# the ratio of medians, and the peak memory of the conversion at 25,000 songs (memory flat: the same).
#
#   bench/jet_bench.sh [BUILD_DIR] [RUNS]     (defaults: build-test, 5; needs mdbtools and sqlite3)
set -euo pipefail
build=${1:-build-test}
runs=${2:-5}
for command in sqlite3 mdb-export /usr/bin/time; do
  command -v "$command" >/dev/null || { echo "jet_bench.sh: needs $command (mdbtools, sqlite3, time)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/jet_bench_catalog" "$work/old.mdb" 100000
"$build/jet_bench_catalog" "$work/old25.mdb" 25000
"$build/zintar-karaoke" --copy-catalog "$work/old25.mdb" "$work/schema.mdb" >/dev/null
sqlite3 "$work/schema.mdb" .schema | grep -v '^CREATE TABLE sqlite_sequence' \
  | awk '/^CREATE TRIGGER/ {skip = 1} !skip {print} /END;$/ {skip = 0}' >"$work/schema.sql"
cat >"$work/floor.sql" <<SQL
.read $work/schema.sql
.mode csv
BEGIN;
.import '|mdb-export $work/old.mdb singer' singer_in
.import '|mdb-export $work/old.mdb song' song_in
INSERT INTO singer (singer_code, singer_name, singer_sex) SELECT * FROM singer_in;
INSERT INTO song (song_num, song_kind, song_name, song_text_count, song_singer_code, song_build_date,
                  song_location) SELECT * FROM song_in;
DROP TABLE singer_in;
DROP TABLE song_in;
COMMIT;
SQL
measure() {  # prints "seconds kilobytes" of the command's whole run
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
  cat "$work/time"
}
: >"$work/station"
: >"$work/floor"
for _ in $(seq "$runs"); do
  rm -f "$work/new.mdb" "$work/floor.mdb"
  measure "$build/zintar-karaoke" --copy-catalog "$work/old.mdb" "$work/new.mdb" >>"$work/station"
  measure sqlite3 "$work/floor.mdb" -init /dev/null ".read $work/floor.sql" >>"$work/floor"
done
[ "$(sqlite3 "$work/new.mdb" 'SELECT COUNT(*) FROM song')" = 100000 ] || { echo "jet_bench.sh: songs missing" >&2; exit 1; }
[ "$(sqlite3 "$work/floor.mdb" 'SELECT COUNT(*) FROM song')" = 100000 ] || { echo "jet_bench.sh: floor rows missing" >&2; exit 1; }
rm -f "$work/new25.mdb"
small=$(measure "$build/zintar-karaoke" --copy-catalog "$work/old25.mdb" "$work/new25.mdb")
python3 - "$work/station" "$work/floor" "$small" <<'PY'
import statistics, sys
def read(path):
    rows = [line.split() for line in open(path)]
    return [float(r[0]) for r in rows], [int(r[1]) for r in rows]
st, st_kb = read(sys.argv[1])
fl, fl_kb = read(sys.argv[2])
small_kb = int(sys.argv[3].split()[1])
print(f"station --copy-catalog, 100,000 songs: min {min(st):.2f} s, median {statistics.median(st):.2f} s, "
      f"peak {max(st_kb) / 1024:.1f} MB ({len(st)} runs)")
print(f"mdb-export | sqlite3 .import (floor): min {min(fl):.2f} s, median {statistics.median(fl):.2f} s, "
      f"peak {max(fl_kb) / 1024:.1f} MB")
print(f"station/floor = {statistics.median(st) / statistics.median(fl):.2f}")
print(f"station peak memory: {small_kb / 1024:.1f} MB at 25,000 songs, {max(st_kb) / 1024:.1f} MB at 100,000")
PY
