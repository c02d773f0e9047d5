#!/usr/bin/env bash
# CPU of playing a song with its key moved against the same song in its own key, as a ratio.
#
#   bench/key_change_bench.sh [SEMITONES] [RUNS] [SECONDS]     (defaults: 3, 3, 15)
#
# It stands on its own: it makes its media with ffmpeg (a 640 x 480 MPEG-1 song with a stereo track of
# chords over soft noise, and the same sound alone), starts a private audio server with
# scripts/pulse-test-server.sh, and plays each file to its end with the mpv command (the player the station runs,
# the engine of the station), headless as the station's tests play: once with no audio filter, as the
# station plays a song in its own key, and once through the station's pitch filter (Rubber Band at
# 2^(SEMITONES/12), tempo unchanged), interleaved RUNS times. CPU is user + system time of the whole
# player process; it prints the median of each and the ratio of medians.
set -euo pipefail
cd "$(dirname "$0")/.."
semitones=${1:-3}
runs=${2:-3}
seconds=${3:-15}
for tool in ffmpeg mpv pacat python3; do
  command -v "$tool" >/dev/null || { echo "key_change_bench.sh: needs $tool" >&2; exit 1; }
done
work=$(mktemp -d)
busy=""
cleanup() {
  [ -n "$busy" ] && kill "$busy" 2>/dev/null || true
  scripts/pulse-test-server.sh stop "$work/pulse" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

sound="aevalsrc=exprs='0.12*sin(2*PI*220*t)+0.1*sin(2*PI*277*t)+0.08*sin(2*PI*330*t)|0.12*sin(2*PI*220*t)+0.1*sin(2*PI*349*t)+0.08*sin(2*PI*440*t)':s=44100:d=$seconds"
ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "testsrc=size=640x480:rate=25:duration=$seconds" \
  -f lavfi -i "$sound" -f lavfi -i "anoisesrc=color=pink:amplitude=0.03:sample_rate=44100:duration=$seconds" \
  -filter_complex "[2:a]aformat=channel_layouts=stereo[n];[1:a][n]amix=inputs=2:normalize=0[a]" \
  -map 0:v -map "[a]" -c:v mpeg1video -q:v 5 -c:a mp2 -b:a 192k -ar 44100 "$work/song.mpg"
ffmpeg -hide_banner -loglevel error -nostdin -y -i "$work/song.mpg" -vn -c:a copy "$work/sound.mp2"

export $(scripts/pulse-test-server.sh start "$work/pulse")
# An idle null sink can stall a player at the start of a file: one low-latency client keeps it busy.
pacat -p --latency-msec=20 --raw </dev/zero &
busy=$!

scale=$(python3 -c "print(f'{2 ** ($semitones / 12):.6f}')")
# CPU seconds of one play of $1 with the extra mpv options that follow.
cpu_of() {
  local file=$1
  shift
  /usr/bin/time -f "%U %S" -o "$work/time" mpv --no-config --really-quiet --vo=null --ao=pulse "$@" "$file" \
    >/dev/null 2>&1
  awk '{printf "%.3f\n", $1 + $2}' "$work/time"
}

for file in song.mpg sound.mp2; do
  : >"$work/own"
  : >"$work/moved"
  for _ in $(seq "$runs"); do
    cpu_of "$work/$file" >>"$work/own"
    cpu_of "$work/$file" "--af=@key:rubberband=pitch-scale=$scale" >>"$work/moved"
  done
  python3 - "$work/own" "$work/moved" "$file" "$semitones" "$seconds" <<'PY'
import statistics, sys
own = [float(x) for x in open(sys.argv[1])]
moved = [float(x) for x in open(sys.argv[2])]
name, semitones, seconds = sys.argv[3], sys.argv[4], sys.argv[5]
a, b = statistics.median(own), statistics.median(moved)
print(f"{name} ({seconds} s): own key {a:.2f} s CPU, key {int(semitones):+d} {b:.2f} s CPU "
      f"(medians of {len(own)}); key moved / own key = {b / a:.2f}")
PY
done
