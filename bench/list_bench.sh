#!/usr/bin/env bash
# The 國語 four-character list (6,796 songs of a 100,000-song catalog) from Enter to the page on the
# screen, in the station, beside the sqlite3 command running the same joined query, interleaved in one
# run; prints min and median of each and the ratio of medians. The sqlite3 command's figure is the
# statement alone as its own timer measures it (`.timer on`, output to /dev/null), in a session of its
# own for each run as the station's is, without the command's start (its timer counts whole
# milliseconds).
# Both list in stroke order: the sqlite3 command, which knows no ICU collation, by the sort keys the
# station keeps in the catalog. Then the station's page turns ("+", 30 in each run, until each page is
# painted) and the list's last row typed and ordered from another page: the median and the slowest.
#
#   bench/list_bench.sh [BUILD_DIR] [RUNS]     (defaults: build-test, 9; needs the sqlite3 command)
#   KARAOKE_BENCH_SONGS=1000000 bench/list_bench.sh ...   on a chain's catalog of a million songs
#   KARAOKE_BENCH_STATION=DIR bench/list_bench.sh ...     on the station folder DIR made before by
#                                                         `list_bench --make DIR` (kept)
#
# Without DISPLAY the station draws on an offscreen screen of 1920 x 1080; under Xvfb give DISPLAY.
set -euo pipefail
build=${1:-build-test}
runs=${2:-9}
command -v sqlite3 >/dev/null || { echo "list_bench.sh: needs the sqlite3 command (apt-get install sqlite3)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
station_dir=${KARAOKE_BENCH_STATION:-$work/station}
[ -e "$station_dir/karaoke.mdb" ] || "$build/list_bench" --make "$station_dir" 2>/dev/null
query="SELECT song_num, song_name, singer_name FROM song LEFT JOIN singer ON singer_code = song_singer_code
       WHERE song_kind = 1 AND song_text_count = 4 ORDER BY song_name_key, song_num"
: >"$work/a"; : >"$work/b"; : >"$work/c"
for _ in $(seq "$runs"); do
  "$build/list_bench" --station "$station_dir" 2>/dev/null >"$work/run"
  awk '/^enter_to_page_ms/ {print $2}' "$work/run" >>"$work/a"
  awk '/^turn_median_ms/ {print $2, $4, $6}' "$work/run" >>"$work/c"
  printf '.output /dev/null\n.timer on\n%s;\n' "$query" | sqlite3 "$station_dir/karaoke.mdb" |
    awk '/^Run Time: real/ {printf "%.2f\n", $4 * 1000; exit}' >>"$work/b"
done
python3 - "$work/a" "$work/b" "$work/c" <<'PY'
import statistics, sys
a = [float(x) for x in open(sys.argv[1])]
b = [float(x) for x in open(sys.argv[2])]
turns = [[float(v) for v in line.split()] for line in open(sys.argv[3])]
print(f"station Enter to page drawn: min {min(a):.1f} ms, median {statistics.median(a):.1f} ms ({len(a)} runs)")
print(f"sqlite3 command, same query (statement alone): min {min(b):.1f} ms, median {statistics.median(b):.1f} ms")
print(f"station/sqlite3 = {statistics.median(a) / statistics.median(b):.2f}")
if turns:
    print(f"page turned: median {statistics.median(t[0] for t in turns):.1f} ms, slowest {max(t[1] for t in turns):.1f} ms")
    print(f"last row typed and ordered: median {statistics.median(t[2] for t in turns):.1f} ms")
PY
