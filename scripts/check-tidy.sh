#!/usr/bin/env bash
# Checks the station's C++ files with the checks its .clang-tidy names: prints each finding once (a
# header's finding comes from every file that includes it) with a count per check, and exits 1 when
# there is one (a file that does not compile is one), 2 when clang-tidy could not run. It reads the
# compile database of a configured build folder (CMake writes compile_commands.json there) and runs N
# clang-tidy processes at a time, under nice.
#
#   scripts/check-tidy.sh [--build DIR] [-j N] [--analyzer] [FILE...]
#
# DIR is build-test/ unless given. N is the number of processors, at most 4, unless given. The Clang
# static analyzer's checks (clang-analyzer-*) run only with --analyzer: they take about 70 % of the
# time, and on this code they have found only false alarms (paths through Qt's signals and object
# trees that they cannot follow). With no FILE every .cpp file of src/ and tests/ is checked; a FILE
# is a .cpp file, or a header, which is checked through the .cpp file of its name.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd -P)

build=$top/build-test
jobs=$(nproc)
if [ "$jobs" -gt 4 ]; then jobs=4; fi
checks=('-checks=-clang-analyzer-*')
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$(realpath "$2"); shift 2 ;;
    -j) jobs=${2:-}; shift 2 ;;
    -j*) jobs=${1#-j}; shift ;;
    --analyzer) checks=(); shift ;;
    *) break ;;
  esac
done
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "check-tidy.sh: -j takes a number of processes, not '$jobs'" >&2
  exit 2
fi
if [ ! -f "$build/compile_commands.json" ]; then
  echo "check-tidy.sh: no $build/compile_commands.json; configure the build first (./test.sh does)" >&2
  exit 2
fi

# run-clang-tidy picks the database's files by regular expressions on their absolute paths.
quote() { sed 's/[].[^$*+?(){}|\\]/\\&/g' <<<"$1"; }
patterns=()
if [ $# -eq 0 ]; then
  patterns=("^$(quote "$top")/(src|tests)/.*\\.cpp\$")
else
  for file in "$@"; do
    if [[ "$file" == *.h ]]; then
      if [ ! -f "${file%.h}.cpp" ]; then
        echo "check-tidy.sh: $file has no .cpp file of its name; give one that includes it" >&2
        exit 2
      fi
      file=${file%.h}.cpp
    fi
    path=$(realpath -q "$file" || true)
    if [ -z "$path" ] || ! grep -qF "\"file\": \"$path\"" "$build/compile_commands.json"; then
      echo "check-tidy.sh: $file is not in $build/compile_commands.json" >&2
      exit 2
    fi
    patterns+=("^$(quote "$path")\$")
  done
fi

output=$(mktemp)
errors=$(mktemp)
trap 'rm -f "$output" "$errors"' EXIT
status=0
nice run-clang-tidy -quiet -j "$jobs" "${checks[@]}" -p "$build" "${patterns[@]}" >"$output" 2>"$errors" || status=$?

# A finding is its "file:line:col: warning: ... [check]" line (a compiler error may have no place) with
# the notes and source lines under it, up to the next such line. One in Qt's or another library's header
# is left out: the analyzer reports there what it cannot follow through Qt (a slot object that QTimer
# owns), which is not the station's to change.
sed 's/\x1b\[[0-9;]*m//g' "$output" | awk -v top="$top/" '
  /^(\/[^ :]+:[0-9]+:[0-9]+: )?(warning|error): / {
    keep = (index($0, top) == 1 || $0 !~ /^\//) && !seen[$0]++
    if (keep) {
      print (index($0, top) == 1 ? substr($0, length(top) + 1) : $0)
      count[match($0, /\[[^] ]+\]$/) ? substr($0, RSTART + 1, RLENGTH - 2) : "compiler"]++
      total++
    }
    next
  }
  /^[^ ]*clang-tidy(-[0-9]+)? / { keep = 0; next }
  keep { if (index($0, top) == 1) $0 = substr($0, length(top) + 1); print }
  END {
    if (!total) exit 0
    print ""
    for (c in count) printf "%6d %s\n", count[c], c | "sort -rn"
    close("sort -rn")
    printf "%d finding%s\n", total, total == 1 ? "" : "s"
    exit 1
  }
' || exit 1
# Without a finding, run-clang-tidy fails only when clang-tidy could not read a file or stopped.
if [ "$status" -ne 0 ]; then
  grep -v -E '^[0-9]+ (warning|error)s? (and [0-9]+ (warning|error)s? )?generated\.$' "$errors" >&2 || true
  exit 2
fi
