#!/usr/bin/env bash
# The station as a room installs it: builds the Debian package from the build tree BUILD (no rebuild:
# CPack installs what is built), checks its files, its dependencies and lintian, unpacks it into a
# temporary root with dpkg-deb -x, and runs the unpacked program as an installed one runs: its data from
# the unpacked /usr/share, its station folder in a temporary XDG_DATA_HOME, on an X server of its own.
# Then the kiosk session's exit statuses, systemd-analyze verify of the unit, and the unit's restarts and
# the maintainer scripts under a systemd of the test's own (kiosk_unit_test.sh).
#
#   package_test.sh BUILD SOURCE
set -euo pipefail
build=$(realpath "$1")
source=$(realpath "$2")
work=$(mktemp -d /tmp/karaoke-package.XXXXXX)
server_pid=""
station_pid=""
cleanup() {
  [ -n "$station_pid" ] && kill -9 "$station_pid" 2>/dev/null || true
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
# Waits up to ten seconds for the station to end: status becomes its exit status, or "running".
await_station() {
  for _ in $(seq 100); do kill -0 "$station_pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$station_pid" 2>/dev/null; then
    status=running
    return
  fi
  status=0
  wait "$station_pid" || status=$?
  station_pid=""
}

# --- The package ------------------------------------------------------------------------------------
version=$("$build/zintar-karaoke" --version | awk '{print $2}')
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log" >&2; exit 1; }
deb="$work/pkg/zintar-karaoke_${version}_amd64.deb"
[ -f "$deb" ] || { ls "$work/pkg" >&2; echo "FAIL: no zintar-karaoke_${version}_amd64.deb" >&2; exit 1; }

dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/contents"
for file in /usr/bin/zintar-karaoke /usr/share/zintar-karaoke/background.jpg \
  /usr/share/zintar-karaoke/web/index.html /usr/share/zintar-karaoke/web/app.js \
  /usr/share/zintar-karaoke/web/style.css /usr/share/zintar-karaoke/scripts/kiosk-session \
  /usr/share/zintar-karaoke/input-method/fcitx5/profile /usr/share/zintar-karaoke/input-method/fcitx5/config \
  /usr/share/zintar-karaoke/input-method/fcitx5/conf/classicui.conf \
  /usr/share/applications/zintar-karaoke.desktop /usr/share/icons/hicolor/scalable/apps/zintar-karaoke.svg \
  /usr/share/man/man1/zintar-karaoke.1.gz /usr/share/doc/zintar-karaoke/copyright \
  /usr/share/doc/zintar-karaoke/changelog.gz /lib/systemd/system/zintar-karaoke@.service; do
  grep -qxF "$file" "$work/contents" || fail "the package lacks $file"
done
# Nothing of a station folder, and nothing of the build or its tests.
if grep -E 'karaoke\.mdb|Setting\.ini|queue\.json|_tests$|/build' "$work/contents"; then fail "stray files in the package"; fi

[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not the program's $version"
depends=$(dpkg-deb -f "$deb" Depends)
# What the station runs and draws with, and what a bare Debian 12 needs for the kiosk session.
for needed in mpv ffmpeg fonts-arphic-ukai fonts-arphic-uming fonts-babelstone-han fonts-hanazono qt6-translations-l10n \
  pulseaudio-utils xserver-xorg-core xserver-xorg-legacy xserver-xorg-input-libinput xauth \
  'pipewire-pulse | pulseaudio' fcitx5 fcitx5-chewing fcitx5-frontend-qt6 dbus-daemon dbus-bin \
  libqt6core6 libsqlite3-0 libc6; do
  # An entry of its own, with or without a version.
  sed 's/, /\n/g' <<<"$depends" | grep -qxE "$(sed 's/[|.+]/\\&/g' <<<"$needed")( \(.*\))?" ||
    fail "Depends lacks $needed: $depends"
done

lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || true
if grep -E '^(E|W):' "$work/lintian.log"; then fail "lintian reports errors or warnings"; fi

# --- Unpacked, run as installed ---------------------------------------------------------------------
root="$work/root"
dpkg-deb -x "$deb" "$root"
program="$root/usr/bin/zintar-karaoke"
[ "$("$program" --version)" = "zintar-karaoke $version" ] || fail "--version of the unpacked program"
export HOME="$work/home" XDG_DATA_HOME="$work/data"
mkdir -p "$HOME"
"$program" --help | grep -qxF "Default station folder here: $XDG_DATA_HOME/zintar-karaoke" ||
  fail "an installed program's station is not \$XDG_DATA_HOME/zintar-karaoke"
# From its build tree, from whatever folder it is started, the program uses station/ of the source
# tree: the station ./run.sh starts, which --set-manager-pin then locks.
(cd "$work" && "$build/zintar-karaoke" --help) | grep -qxF "Default station folder here: $source/station" ||
  fail "the build tree's program does not use $source/station"

# The station's own picture comes from the unpacked data folder: a picture that only it holds.
convert -size 64x48 xc:'#336699' "$root/usr/share/zintar-karaoke/background.jpg"

exec 4< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp 2>"$work/xvfb.log")
server_pid=$!
read -r -t 10 number <&4 || { cat "$work/xvfb.log" >&2; echo "FAIL: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$number"
unset QT_QPA_PLATFORM
# Other tests' program processes must not be confused with this one: it runs in a folder of its own.
"$program" --no-demo >"$work/station.log" 2>&1 &
station_pid=$!
station="$XDG_DATA_HOME/zintar-karaoke"
window=$(timeout 20 xdotool search --sync --onlyvisible --name '電腦點歌系統' | head -1) || true
if [ -z "$window" ]; then
  cat "$work/station.log" >&2
  fail "the unpacked program showed no main screen"
else
  for file in Setting.ini karaoke.mdb background.jpg; do
    [ -f "$station/$file" ] || fail "the station folder lacks $file"
  done
  cmp -s "$station/background.jpg" "$root/usr/share/zintar-karaoke/background.jpg" ||
    fail "the picture was not taken from the unpacked /usr/share/zintar-karaoke"
  sleep 0.7
  xdotool windowfocus "$window" 2>/dev/null || true
  xdotool key --delay 150 0 2 Return  # 0.關機, 2: end the station, 確定: yes
  await_station
  [ "$status" = 0 ] || fail "the power-off menu ended the station with status $status, not 0"
fi

# The phone page, also from the unpacked data folder: its address is read from the QR code on the
# screen, and the page served is the unpacked one.
echo '<!-- the unpacked page -->' >>"$root/usr/share/zintar-karaoke/web/index.html"
port=$((20000 + RANDOM % 20000))
printf 'WebPort = %s\r\nWebAddress = 127.0.0.1\r\n' "$port" >>"$station/Setting.ini"
# And a queue as a crash leaves it, which this start offers back.
printf '{"playing":true,"songs":[{"number":"104001","label":"月光小路--林雨晴"}]}' >"$station/queue.json"
"$program" >"$work/station.log" 2>&1 &
station_pid=$!
address=""
if timeout 20 xdotool search --sync --onlyvisible --name '電腦點歌系統' >/dev/null; then
  for _ in $(seq 20); do
    sleep 0.5
    import -window root "$work/screen.png" 2>/dev/null || continue
    address=$(zbarimg --quiet --raw "$work/screen.png" 2>/dev/null | head -1) && [ -n "$address" ] && break
  done
fi
case "$address" in
  "http://127.0.0.1:$port/t/"*)
    path=${address#http://127.0.0.1:"$port"}
    exec 5<>"/dev/tcp/127.0.0.1/$port"
    printf 'GET %s HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n' "$path" >&5
    grep -q 'the unpacked page' <&5 || fail "the phone page was not served from the unpacked /usr/share/zintar-karaoke"
    exec 5<&-
    ;;
  *) fail "no phone page address on the screen (read: '$address')" ;;
esac
# The offered queue kept (1), the manager ends the station from the hub (管理模式, no PIN set, then
# 離開點歌系統 at its place in the hub's design, 3000..4800 x 3180..3675 of 5520 x 3864 twips, and 是 to its
# question): status 0, and the queue is forgotten.
xdotool key 1
xdotool mousemove 100 740 click 1
hub=$(timeout 10 xdotool search --sync --onlyvisible --name 'Manager Mode' | head -1) || true
status=none
if [ -n "$hub" ]; then
  eval "$(xdotool getwindowgeometry --shell "$hub")"
  xdotool mousemove $((X + WIDTH * 3900 / 5520)) $((Y + HEIGHT * 3427 / 3864)) click 1
  # It asks once more (確定要離開點歌系統嗎?): Enter answers 是, the box's first button.
  question=$(timeout 10 xdotool search --sync --onlyvisible --name "^Zintar's Karaoke\$" | head -1) || true
  if [ -n "$question" ]; then
    xdotool windowfocus --sync "$question" key Return 2>/dev/null || true
  fi
  await_station
fi
[ "$status" = 0 ] || fail "the hub's 離開點歌系統 ended the station with status $status, not 0"
[ ! -e "$station/queue.json" ] || fail "a station ended from the hub kept its queue"
if [ -n "$station_pid" ]; then
  kill -9 "$station_pid" 2>/dev/null || true
  wait "$station_pid" 2>/dev/null || true
  station_pid=""
fi
kill "$server_pid" 2>/dev/null || true
server_pid=""

# --- The kiosk session: the station's exit status is the session's --------------------------------
session="$root/usr/share/zintar-karaoke/scripts/kiosk-session"
# The session starts its input method on a bus of its own, not on the caller's desktop bus (where fcitx5
# --replace would take over the caller's own input method).
unset DBUS_SESSION_BUS_ADDRESS
export XDG_RUNTIME_DIR="$work/runtime" KARAOKE_X_SERVER=Xvfb KARAOKE_X_ARGS="-screen 0 1024x768x24 -nolisten tcp"
mkdir -m 700 "$XDG_RUNTIME_DIR"
for case in "0 --version" "2 --no-such-option"; do
  expected=${case%% *}
  status=0
  timeout 30 "$session" 7 -- ${case#* } >/dev/null 2>&1 || status=$?
  [ "$status" = "$expected" ] || fail "kiosk session with ${case#* }: status $status, not $expected"
done
# A station that crashes: killed, the session ends with a failure, which the unit restarts.
"$session" 7 -- --no-demo >/dev/null 2>&1 &
session_pid=$!
child=""
for _ in $(seq 150); do
  child=$(pgrep -P "$session_pid" -x zintar-karaoke || true)
  [ -n "$child" ] && break
  sleep 0.1
done
if [ -z "$child" ]; then
  fail "the kiosk session started no station"
  kill "$session_pid"
else
  sleep 1
  kill -9 "$child"
fi
status=0
wait "$session_pid" || status=$?
[ "$status" = 137 ] || fail "a killed station's session ended with status $status, not 137"
# (A D-Bus session bus started for the session makes dbus-1/ there, as a login session's bus does.)
if ls -d "$XDG_RUNTIME_DIR"/zintar-karaoke-x.* 2>/dev/null; then fail "the kiosk session left its folder behind"; fi

# --- The unit ---------------------------------------------------------------------------------------
# Verified inside the unpacked root (where its program is), beside the system's targets it names.
cp /lib/systemd/system/*.target /lib/systemd/system/getty@.service \
  /lib/systemd/system/systemd-user-sessions.service "$root/lib/systemd/system/"
if ! systemd-analyze verify --man=no --root="$root" zintar-karaoke@ktv.service >"$work/verify.log" 2>&1 ||
  [ -s "$work/verify.log" ]; then
  cat "$work/verify.log" >&2
  fail "systemd-analyze verify does not accept the unit"
fi
grep -qx 'RestartSec=2' "$root/lib/systemd/system/zintar-karaoke@.service" || fail "the unit waits more than 5 s"
# Its restarts and the maintainer scripts, run by a real systemd in a mount namespace of their own.
dpkg-deb -e "$deb" "$work/control"
mkdir "$work/unit"
if [ "$(id -u)" = 0 ]; then
  unshare --mount --propagation private "$source/tests/package/kiosk_unit_test.sh" "$root" "$work/control" \
    "$work/unit" || failures=$((failures + 1))
else
  echo "NOT RUN: the unit's restarts under systemd (kiosk_unit_test.sh needs root for its mount namespace)" >&2
fi

[ "$failures" = 0 ] && echo "package test passed: $(basename "$deb")"
exit $((failures > 0))
