#!/usr/bin/env bash
# The 國語 four-character list (6,796 songs of a 100,000-song catalog) from Enter to the page on the
# screen, in the station, beside the sqlite3 command running the same joined query, interleaved in one
# run; prints min and median of each and the ratio of medians. The sqlite3 command's figure is the
# statement alone as its own timer measures it (`.timer on`, output to /dev/null), in a session of its
# own for each run as the station's is, without the command's start (its timer counts whole
# milliseconds).
# Both list in stroke order: the sqlite3 command, which knows no ICU collation, by the sort keys the
# station keeps in the catalog.
#
#   bench/list_bench.sh [BUILD_DIR] [RUNS]     (defaults: build-test, 9; needs the sqlite3 command)
#
# Without DISPLAY the station draws on an offscreen screen of 1920 x 1080; under Xvfb give DISPLAY.
set -euo pipefail
build=${1:-build-test}
runs=${2:-9}
command -v sqlite3 >/dev/null || { echo "list_bench.sh: needs the sqlite3 command (apt-get install sqlite3)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/list_bench" --make "$work/station" 2>/dev/null
query="SELECT song_num, song_name, singer_name FROM song LEFT JOIN singer ON singer_code = song_singer_code
       WHERE song_kind = 1 AND song_text_count = 4 ORDER BY song_name_key, song_num"
station=()
reference=()
for _ in $(seq "$runs"); do
  station+=("$("$build/list_bench" --station "$work/station" 2>/dev/null | awk '{print $2}')")
  reference+=("$(printf '.output /dev/null\n.timer on\n%s;\n' "$query" | sqlite3 "$work/station/karaoke.mdb" |
                  awk '/^Run Time: real/ {printf "%.2f", $4 * 1000; exit}')")
done
printf '%s\n' "${station[@]}" >"$work/a"
printf '%s\n' "${reference[@]}" >"$work/b"
python3 - "$work/a" "$work/b" <<'PY'
import statistics, sys
a = [float(x) for x in open(sys.argv[1])]
b = [float(x) for x in open(sys.argv[2])]
print(f"station Enter to page drawn: min {min(a):.1f} ms, median {statistics.median(a):.1f} ms ({len(a)} runs)")
print(f"sqlite3 command, same query (statement alone): min {min(b):.1f} ms, median {statistics.median(b):.1f} ms")
print(f"station/sqlite3 = {statistics.median(a) / statistics.median(b):.2f}")
PY
