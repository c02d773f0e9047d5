#!/usr/bin/env bash
# A song sung by the station beside the mpv command line playing the same clip on the same display with
# the options the station's mpv was started with, in rounds that alternate which of the two goes first;
# prints min and median of each figure, the station/mpv ratios and the goals they are held to.
#
#   bench/playback_bench.sh [--build DIR] [--runs N] [--seconds S] [--songs K] [--quick] [--display :N]
#
#   --build DIR    the build folder holding zintar-karaoke and list_bench (default build-test)
#   --runs N       rounds of station and mpv (default 3)
#   --seconds S    length of the clip (default 30)
#   --songs K      songs sung one "6" at a time before RSS is read back on the main menu (default 50)
#   --quick        a 6-second clip, 2 rounds, 10 songs
#   --display :N   an X display to use; without it the script starts Xvfb at 1920 x 1080 on the first free
#                  number below 10 (mpv's x11 output shares its pictures with the X server only there:
#                  on a display numbered 10 or more it prints "Not using SHM" and copies each frame)
#
# Everything it needs it makes: the clip (ffmpeg, libx264 + aac, 1920 x 1080, 30 fps), a station folder
# with the benchmarks' catalog of 100,000 songs (list_bench --make) of which one plays the clip and one a
# clip of one second, and, unless PULSE_SERVER is set, a private PulseAudio server
# (scripts/pulse-test-server.sh). Needs mpv, xdotool, sqlite3, ffmpeg, pgrep, python3 and /usr/bin/time
# (scripts/deps.sh test installs them).
#
# The station is driven by its real keys through xdotool: "3", the song number and Enter, "0" and Enter,
# then "6"; when the song has ended, a key on the picture opens the control strip and its "8" closes the
# player; "0", "2" and Enter (the power-off menu, its choice to end the program and 確定 to its question)
# end the program. Odd rounds sing on the station first and then play the clip with mpv, even rounds the
# other way round, so that neither has the warmer cache or the quieter machine each time; the first round
# reads the station's mpv command line, which the mpv of every round is given. The station's figures are
# its own process's and its children's together (the mpv of each player; in builds before it, the media
# hosts). Figures:
#   start-up     process start to the main menu on the screen, minus the four-second splash
#   idle RSS     VmRSS of the station and its children two seconds after the main menu is shown
#   idle CPU     user + sys of the station and its children per second over five seconds on the menu
#   song CPU     user + sys of the station and its children from "6" until the song has ended, which
#                holds the three seconds of picture before the song (mpv: its whole run); the goal adds
#                the station's idle CPU over the same wall time to mpv's
#   singing RSS  VmRSS of the station's own process (not its mpv) halfway through the song
#   peak RSS     the largest sum of the VmRSS of the station and its children, read together every 50 ms
#                from the song's order until 0.3 s after its end (mpv: its VmRSS every 50 ms over its whole
#                run); the goal adds the station's idle RSS to mpv's. Printed beside it for the figures of
#                earlier runs, the high-water marks: the station's VmHWM (reset at "6") plus its children's
#                at the song's end, and mpv's maximum resident set from /usr/bin/time. They add peaks of
#                different moments, and the kernel updates them lazily: they may read below the sampled peak
#   mpv          the station's mpv command line, less what ties it to the station (--idle, its IPC socket,
#                its window's --wid, its guard script), with --fs over the whole screen and the station's
#                guard script from the source tree, told the clip as the station tells it a song, in a
#                script that writes the dropped frames at the end (the station's mpv has no terminal, nor
#                has this one)
#   dropped      frames dropped by the decoder and the video output: the station writes them per song
#                (KARAOKE_PLAYBACK_STATS), mpv's script writes them when it quits
#   after songs  VmRSS back on the main menu after K songs, against the idle figure of the same run
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-test
runs=3
seconds=30
songs=50
display=""
while [ $# -gt 0 ]; do
  case "$1" in
  --build) build=$2; shift 2 ;;
  --runs) runs=$2; shift 2 ;;
  --seconds) seconds=$2; shift 2 ;;
  --songs) songs=$2; shift 2 ;;
  --quick) seconds=6; runs=2; songs=10; shift ;;
  --display) display=$2; shift 2 ;;
  *) sed -n '2,16p' "$0" >&2; exit 2 ;;
  esac
done
for tool in mpv xdotool sqlite3 ffmpeg pgrep python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "playback_bench.sh: needs $tool (scripts/deps.sh test)" >&2; exit 1; }
done
guard_script=$(pwd)/src/playback/mpv/karaoke_guard.lua
[ -r "$guard_script" ] || { echo "playback_bench.sh: no $guard_script" >&2; exit 1; }
for program in zintar-karaoke list_bench; do
  [ -x "$build/$program" ] || { echo "playback_bench.sh: no $build/$program; build first" >&2; exit 1; }
done
build=$(cd "$build" && pwd)

work=$(mktemp -d /tmp/playback-bench.XXXXXX)
xvfb_pid=""
busy_pid=""
station_pid=""
own_pulse=""
cleanup() {
  [ -n "$station_pid" ] && kill "$station_pid" 2>/dev/null || true
  [ -n "${sampler_pid:-}" ] && kill "$sampler_pid" 2>/dev/null || true
  [ -n "$busy_pid" ] && kill "$busy_pid" 2>/dev/null || true
  [ -n "$own_pulse" ] && scripts/pulse-test-server.sh stop "$work/pulse" >/dev/null 2>&1 || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

if [ -z "$display" ]; then
  for n in $(seq 1 9); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.05; done
    display=":$n"
    break
  done
  [ -n "$display" ] && [ -e "/tmp/.X11-unix/X${display#:}" ] || { echo "playback_bench.sh: Xvfb did not start" >&2; exit 1; }
fi
export DISPLAY=$display
if [ -z "${PULSE_SERVER:-}" ]; then
  own_pulse=yes
  export "$(scripts/pulse-test-server.sh start "$work/pulse")"
fi
# An idle null sink can hold a player back at the start of a file; one low-latency client keeps it busy.
pacat -p --latency-msec=20 </dev/zero &
busy_pid=$!

echo "making a ${seconds}-second 1080p30 clip and a catalog of 100,000 songs ..."
make_clip() {
  ffmpeg -v error -y -f lavfi -i "testsrc2=size=1920x1080:rate=30" -f lavfi -i "sine=frequency=660:sample_rate=48000" \
    -t "$2" -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 128k -shortest "$1"
}
make_clip "$work/clip.mp4" "$seconds"
make_clip "$work/short.mp4" 1
"$build/list_bench" --make "$work/station" >/dev/null 2>&1
db="$work/station/karaoke.mdb"
song=$(sqlite3 "$db" "SELECT song_num FROM song ORDER BY song_num LIMIT 1")
short=$(sqlite3 "$db" "SELECT song_num FROM song ORDER BY song_num LIMIT 1 OFFSET 1")
sqlite3 "$db" "UPDATE song SET song_location = '$work/clip.mp4' WHERE song_num = '$song';
               UPDATE song SET song_location = '$work/short.mp4' WHERE song_num = '$short'"

ns() { date +%s%N; }
# The station's figures are its own and its children's (each player's mpv). CPU: the station's own,
# that of the children it has already waited for, and that of the children running now. Memory: the
# station's and its running children's summed.
children_of() { pgrep -P "$1" || true; }
cpu_ticks() {
  local total child
  total=$(awk '{print $14 + $15 + $16 + $17}' "/proc/$1/stat")
  for child in $(children_of "$1"); do
    total=$((total + $(awk '{print $14 + $15}' "/proc/$child/stat" 2>/dev/null || echo 0)))
  done
  echo "$total"
}
status_kb() {
  local total child
  total=$(awk -v k="$2:" '$1 == k {print $2}' "/proc/$1/status")
  for child in $(children_of "$1"); do
    total=$((total + $(awk -v k="$2:" '$1 == k {print $2}' "/proc/$child/status" 2>/dev/null || echo 0)))
  done
  echo "$total"
}
# The peak of several processes together is the largest sum of their VmRSS read at the same moment: the
# sum of their high-water marks adds peaks reached at different moments. The sampler reads the VmRSS of a
# process and of all its descendants every 50 ms (with "descendants", of its descendants alone) until the
# process has gone or the sampler is ended (SIGTERM), and then writes the largest sum in kB and the number
# of readings to a file. It is one process reading /proc, so that the readings cost the measured
# processes' processors next to nothing and come close together.
cat >"$work/rss_sampler.py" <<'PY'
import glob, signal, sys, time
root, which, out = int(sys.argv[1]), sys.argv[2], sys.argv[3]
peak = readings = 0
def rss_kb(pid):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0
def descendants(pid):
    found = []
    for children in glob.glob(f"/proc/{pid}/task/*/children"):
        try:
            with open(children) as f:
                found += [int(child) for child in f.read().split()]
        except OSError:
            pass
    return found + [d for child in found for d in descendants(child)]
def finish(*_):
    with open(out, "w") as f:
        f.write(f"{peak} {readings}\n")
    sys.exit(0)
signal.signal(signal.SIGTERM, finish)
while True:
    try:
        with open(f"/proc/{root}/stat") as stat:
            if stat.read().rsplit(")", 1)[1].split()[0] == "Z":
                break
    except OSError:
        break
    pids = descendants(root) + ([] if which == "descendants" else [root])
    peak = max(peak, sum(rss_kb(pid) for pid in pids))
    readings += 1
    time.sleep(0.05)
finish()
PY
sampler_pid=""
start_sampler() {
  python3 "$work/rss_sampler.py" "$1" "$2" "$3" &
  sampler_pid=$!
}
stop_sampler() {
  kill -TERM "$sampler_pid" 2>/dev/null || true
  wait "$sampler_pid" 2>/dev/null || true
  sampler_pid=""
}
# Waits until a window whose name matches $1 is on the screen ($2 = gone: until none is); answers the time.
wait_window() {
  local deadline=$(($(ns) + ${3:-60} * 1000000000))
  while [ "$(ns)" -lt "$deadline" ]; do
    if xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; then
      [ "${2:-}" != gone ] && { ns; return 0; }
    else
      [ "${2:-}" = gone ] && { ns; return 0; }
    fi
    sleep 0.01
  done
  echo "playback_bench.sh: timed out waiting for window '$1' ${2:-}" >&2
  return 1
}
# Types keys into the window that has the focus; `keys_to_menu` first gives the main menu the focus.
keys() {
  for key in "$@"; do
    xdotool key "$key"
    sleep 0.15
  done
}
keys_to_menu() {
  xdotool windowfocus --sync "$(xdotool search --onlyvisible --name "$menu_name" | head -1)"
  keys "$@"
}
digits() { sed 's/./& /g' <<<"$1"; }
menu_name="電腦點歌系統"
player_name="^Form1"

start_station() {
  : >"$work/stats"
  start_ns=$(ns)
  KARAOKE_PLAYBACK_STATS="$work/stats" "$build/zintar-karaoke" --station "$work/station" \
    >"$work/station.log" 2>&1 &
  station_pid=$!
  menu_ns=$(wait_window "$menu_name")
  sleep 2
  idle_kb=$(status_kb "$station_pid" VmRSS)
  local before
  before=$(cpu_ticks "$station_pid")
  sleep 5
  idle_ticks_per_s=$(awk -v a="$before" -v b="$(cpu_ticks "$station_pid")" 'BEGIN{printf "%.3f", (b - a) / 5}')
}
# The command line of the station's mpv, one argument a line, into $work/station-mpv.args (once).
keep_mpv_command_line() {
  [ -s "$work/station-mpv.args" ] && return 0
  local child
  for child in $(children_of "$station_pid"); do
    [ "$(tr '\0' '\n' <"/proc/$child/cmdline" 2>/dev/null | head -1 | xargs -r basename)" = mpv ] || continue
    tr '\0' '\n' <"/proc/$child/cmdline" | tail -n +2 >"$work/station-mpv.args"
    return 0
  done
}
# Orders song $1 by number and sings it; once it has ended (a line more in the statistics), a key on
# the picture opens the control strip and "8" closes the player. Sets song_ticks (CPU from "6" to the
# end), song_peak_kb (the sampled peak over that time) and song_hwm_kb (the high-water marks' sum).
sing() {
  local ended
  ended=$(($(wc -l <"$work/stats") + 1))
  # Started before the order so that its own start is over by "6"; the order's screens hold less than
  # the song.
  start_sampler "$station_pid" all "$work/station.peak"
  # shellcheck disable=SC2046
  keys_to_menu 3 $(digits "$1") Return 0 Return
  local before
  before=$(cpu_ticks "$station_pid")
  local sung_from
  sung_from=$(ns)
  # The peak counts from here: not the splash picture's at start-up (5 resets VmHWM to VmRSS).
  echo 5 >"/proc/$station_pid/clear_refs" 2>/dev/null || true
  keys 6
  wait_window "$player_name" >/dev/null
  local deadline=$(($(ns) + (seconds + 60) * 1000000000))
  local midway=$((sung_from + (3 * 1000000000 + seconds * 500000000)))
  singing_kb=""
  until [ "$(wc -l <"$work/stats")" -ge "$ended" ]; do
    if [ -z "$singing_kb" ] && [ "$(ns)" -ge "$midway" ]; then
      singing_kb=$(awk '$1 == "VmRSS:" {print $2}' "/proc/$station_pid/status")
    fi
    [ "$(ns)" -lt "$deadline" ] || { echo "playback_bench.sh: the song did not end" >&2; return 1; }
    keep_mpv_command_line
    sleep 0.02
  done
  song_ticks=$(($(cpu_ticks "$station_pid") - before))
  song_wall_s=$(awk -v a="$sung_from" -v b="$(ns)" 'BEGIN{printf "%.3f", (b - a) / 1e9}')
  song_hwm_kb=$(status_kb "$station_pid" VmHWM)
  # The song's end is in the peak: the station draws the picture after the song while its mpv still
  # holds the song's frames.
  sleep 0.3
  stop_sampler
  read -r song_peak_kb _ <"$work/station.peak"
  keys 1
  sleep 0.3
  keys 8
  wait_window "$player_name" gone 20 >/dev/null
  sleep 0.3
}
stop_station() {
  keys_to_menu 0 2 Return
  for _ in $(seq 100); do kill -0 "$station_pid" 2>/dev/null || break; sleep 0.05; done
  kill "$station_pid" 2>/dev/null || true
  wait "$station_pid" 2>/dev/null || true
  station_pid=""
}

station_round() {
  start_station
  sing "$song"
  read -r _ decoder output < <(tail -1 "$work/stats") || { decoder=missing; output=missing; }
  stop_station
  local tick
  tick=$(getconf CLK_TCK)
  {
    echo "station startup_s $(awk -v a="$start_ns" -v b="$menu_ns" 'BEGIN{printf "%.3f", (b - a) / 1e9 - 4}')"
    echo "station idle_mb $(awk -v k="$idle_kb" 'BEGIN{printf "%.1f", k / 1024}')"
    echo "station cpu_s $(awk -v t="$song_ticks" -v h="$tick" 'BEGIN{printf "%.2f", t / h}')"
    echo "station idle_cpu_s $(awk -v r="$idle_ticks_per_s" -v w="$song_wall_s" -v h="$tick" 'BEGIN{printf "%.3f", r * w / h}')"
    echo "station peak_mb $(awk -v k="$song_peak_kb" 'BEGIN{printf "%.1f", k / 1024}')"
    echo "station hwm_mb $(awk -v k="$song_hwm_kb" 'BEGIN{printf "%.1f", k / 1024}')"
    echo "station singing_mb $(awk -v k="${singing_kb:-0}" 'BEGIN{printf "%.1f", k / 1024}')"
    echo "station dropped ${decoder}+${output}"
  } >>"$work/figures"
}

# The reference mpv: the station's mpv command line less what ties it to the station, with the station's
# own guard script (src/playback/mpv/karaoke_guard.lua, as it is compiled into the station) in place of
# the station's copy, told the clip as the station tells it each song before loading it: the one file it
# may open, no audio track chosen and the audio filters the station opens a song with (none for a song
# at its own key on both channels). A script around it hands it that message before any file opens, and
# observes the dropped frames as the station does, writing them when mpv quits.
make_reference() {
  [ -s "$work/station-mpv.args" ] || { echo "playback_bench.sh: the station's mpv command line was not read" >&2; exit 1; }
  reference_args=()
  local argument
  while IFS= read -r argument; do
    case "$argument" in
    --idle=* | --input-ipc-client=* | --wid=* | --script=*) ;;
    *) reference_args+=("$argument") ;;
    esac
  done <"$work/station-mpv.args"
  cat >"$work/reference.lua" <<LUA
local handlers = {}
local register_script_message = mp.register_script_message
mp.register_script_message = function(name, handler)
    handlers[name] = handler
    register_script_message(name, handler)
end
dofile("$guard_script")
mp.register_script_message = register_script_message
handlers.expect("$work/clip.mp4", "0", "", "")
local dropped = {}
for _, name in ipairs({"decoder-frame-drop-count", "frame-drop-count"}) do
    mp.observe_property(name, "number", function(_, value) if value then dropped[name] = value end end)
end
mp.register_event("shutdown", function()
    local file = io.open("$work/mpv.dropped", "w")
    file:write(string.format("%d+%d\n", dropped["decoder-frame-drop-count"] or -1, dropped["frame-drop-count"] or -1))
    file:close()
end)
LUA
  reference_args+=("--script=$work/reference.lua" --fs --geometry=100%x100%+0+0 "$work/clip.mp4")
}

mpv_round() {
  rm -f "$work/mpv.dropped"
  /usr/bin/time -f "%U %S %M" -o "$work/mpv.time" mpv "${reference_args[@]}" >"$work/mpv.log" 2>&1 &
  local timed=$!
  start_sampler "$timed" descendants "$work/mpv.peak"
  wait "$timed" || true
  wait "$sampler_pid" 2>/dev/null || true
  sampler_pid=""
  local user sys max_kb peak_kb
  read -r user sys max_kb <"$work/mpv.time"
  read -r peak_kb _ <"$work/mpv.peak"
  {
    echo "mpv cpu_s $(awk -v u="$user" -v s="$sys" 'BEGIN{printf "%.2f", u + s}')"
    echo "mpv peak_mb $(awk -v k="$peak_kb" 'BEGIN{printf "%.1f", k / 1024}')"
    echo "mpv hwm_mb $(awk -v k="$max_kb" 'BEGIN{printf "%.1f", k / 1024}')"
    echo "mpv dropped $(cat "$work/mpv.dropped" 2>/dev/null || echo missing)"
  } >>"$work/figures"
}

: >"$work/figures"
for run in $(seq "$runs"); do
  if [ $((run % 2)) = 1 ]; then
    station_round
    [ "$run" = 1 ] && make_reference && echo "mpv ${reference_args[*]}"
    mpv_round
    echo "round $run: station, then mpv"
  else
    mpv_round
    station_round
    echo "round $run: mpv, then station"
  fi
done

echo "singing $songs songs of one second, one \"6\" each ..."
start_station
first_idle_kb=$idle_kb
for _ in $(seq "$songs"); do sing "$short"; done
sleep 2
back_kb=$(status_kb "$station_pid" VmRSS)
stop_station
echo "station after_songs_mb $(awk -v k="$back_kb" 'BEGIN{printf "%.1f", k / 1024}')" >>"$work/figures"
echo "station after_idle_mb $(awk -v k="$first_idle_kb" 'BEGIN{printf "%.1f", k / 1024}')" >>"$work/figures"

python3 - "$work/figures" "$songs" <<'PY'
import statistics, sys
figures = {}
for line in open(sys.argv[1]):
    who, what, value = line.split()
    figures.setdefault((who, what), []).append(value)
def nums(who, what):
    return [float(v) for v in figures.get((who, what), [])]
def show(label, who, what, unit):
    v = nums(who, what)
    print(f"{label:<36} min {min(v):8.2f} {unit:<3} median {statistics.median(v):8.2f} {unit}  ({len(v)} runs)")
    return statistics.median(v)
print()
startup = show("station start-up beyond the splash", "station", "startup_s", "s")
idle = show("station RSS idle on the main menu", "station", "idle_mb", "MB")
cpu = show("station CPU over the clip", "station", "cpu_s", "s")
mcpu = show("mpv CPU over the clip", "mpv", "cpu_s", "s")
idle_cpu = show("station idle CPU over the same time", "station", "idle_cpu_s", "s")
peak = show("station peak RSS while playing", "station", "peak_mb", "MB")
mpeak = show("mpv peak RSS", "mpv", "peak_mb", "MB")
hwm = show("station high-water marks, summed", "station", "hwm_mb", "MB")
mhwm = show("mpv high-water mark", "mpv", "hwm_mb", "MB")
show("station's own RSS midway in the song", "station", "singing_mb", "MB")
print(f"{'station dropped frames (dec+vo)':<36} {' '.join(figures[('station', 'dropped')])}")
print(f"{'mpv dropped frames (dec+vo)':<36} {' '.join(figures[('mpv', 'dropped')])}")
back = nums("station", "after_songs_mb")[0]
base = nums("station", "after_idle_mb")[0]
print(f"{'station RSS after ' + sys.argv[2] + ' songs':<36} {back:8.1f} MB, idle before them {base:.1f} MB")
print()
print(f"CPU station/mpv                     = {cpu / mcpu:.2f}   (median over median)")
print(f"CPU station/(mpv + station idle)    = {cpu / (mcpu + idle_cpu):.2f}   goal <= 1.05")
print(f"peak RSS station/mpv                = {peak / mpeak:.2f}")
print(f"peak RSS station/(station idle+mpv) = {peak / (idle + mpeak):.2f}   goal <= 1.05")
print(f"  the same by high-water marks      = {hwm / (idle + mhwm):.2f}   (peaks of different moments)")
print(f"idle RSS / station peak             = {idle / peak:.2f}   goal <= 0.5")
print(f"RSS after songs / idle              = {back / base:.2f}   goal <= 1.1")
print(f"start-up beyond the splash          = {startup:.3f} s")
PY
