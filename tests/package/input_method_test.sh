#!/usr/bin/env bash
# Chinese typed in the kiosk session: the build installed into a temporary root (DESTDIR), its program
# replaced by song_add_typing (the real 新增歌曲 window alone, which reports its title box), and the
# installed kiosk-session run on an X server of its own (Xvfb). Keys sent by xdotool switch the session's
# input method to 注音 with Ctrl+Space, type ㄓㄨㄥ, pick 中 from the list of its characters, type ㄨㄣˊ and
# commit 中文 into the title box with Enter, then switch back and type letters. Once at 1024 x 768 with no
# D-Bus session bus (the session starts its own), once at 1920 x 1080 with a bus of the login session's
# (the session uses it); the list of characters is saved as a screenshot of each. Skipped (77) where
# fcitx5 is not installed.
#
#   input_method_test.sh BUILD SONG_ADD_TYPING
set -euo pipefail
if ! command -v fcitx5 >/dev/null; then
  echo "SKIP: fcitx5 is not installed (scripts/deps.sh test installs it)"
  exit 77
fi
build=$(realpath "$1")
typing=$(realpath "$2")
work=$(mktemp -d /tmp/karaoke-input-method.XXXXXX)
session_pid=""
login_bus_pid=""
cleanup() {
  if [ -n "$session_pid" ]; then
    kill "$session_pid" 2>/dev/null || true
    wait "$session_pid" 2>/dev/null || true
  fi
  if [ -n "$login_bus_pid" ]; then kill "$login_bus_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

root="$work/root"
DESTDIR="$root" cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; exit 1; }
cp "$typing" "$root/usr/bin/zintar-karaoke"
session="$root/usr/share/zintar-karaoke/scripts/kiosk-session"

export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_RUNTIME_DIR="$work/runtime"
export KARAOKE_X_SERVER=Xvfb
unset XDG_CONFIG_HOME XDG_CONFIG_DIRS QT_IM_MODULE QT_QPA_PLATFORM DISPLAY XAUTHORITY DBUS_SESSION_BUS_ADDRESS
mkdir -p "$HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"

out="$work/typing.out"
# Waits up to 60 s for `condition` (a command) to hold; answers whether it did.
await() {
  for _ in $(seq 600); do
    if "$@"; then return 0; fi
    kill -0 "$session_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
reported() { grep -qxF "$1" "$out"; }
input_method() {
  dbus-send --session --print-reply=literal --dest=org.fcitx.Fcitx5 /controller \
    org.fcitx.Fcitx.Controller1.CurrentInputMethod 2>/dev/null | tr -d ' '
}
is_input_method() { [ "$(input_method)" = "$1" ]; }
candidates_shown() { xdotool search --onlyvisible --name '^Fcitx5 Input Window$' >/dev/null; }
# The title box's input context is known to fcitx5 and has its focus: keys reach the input method.
title_box_in_input_method() {
  dbus-send --session --print-reply=literal --dest=org.fcitx.Fcitx5 /controller \
    org.fcitx.Fcitx.Controller1.DebugInfo 2>/dev/null | grep -q 'program:zintar-karaoke frontend:dbus .*focus:1'
}

# The keys of one session: the input method's hot key, 注音 and the keyboard in the title box. `bus` is
# the address the session is expected to use ("own": one of its own).
type_keys() {
  local case=$1 bus=$2 size=$3
  if ! await grep -q '^focused ' "$out"; then
    cat "$work/session.log" >&2
    fail "$case: the title box of 新增歌曲 never had the focus"
    return
  fi
  local address display cookie
  address=$(sed -n 's/^bus //p' "$out")
  read -r display cookie < <(sed -n 's/^display //p' "$out")
  case "$bus" in
    own) [[ "$address" == "unix:path=$XDG_RUNTIME_DIR/zintar-karaoke-x."*/bus,* ]] ||
      fail "$case: the station's bus is not the session's own: '$address'" ;;
    *) [ "$address" = "$bus" ] || fail "$case: the station's bus is '$address', not the login session's $bus" ;;
  esac
  export DBUS_SESSION_BUS_ADDRESS="$address" DISPLAY="$display" XAUTHORITY="$cookie"
  if ! await title_box_in_input_method; then
    dbus-send --session --print-reply=literal --dest=org.fcitx.Fcitx5 /controller \
      org.fcitx.Fcitx.Controller1.DebugInfo >&2 || true
    cat "$work/session.log" >&2
    fail "$case: fcitx5 never had the title box's input"
    return
  fi
  await is_input_method keyboard-us || fail "$case: the input method starts as '$(input_method)', not the keyboard"
  xdotool key ctrl+space
  await is_input_method chewing || fail "$case: Ctrl+Space switched to '$(input_method)', not 注音 (chewing)"
  xdotool key 5 j slash space Down  # ㄓㄨㄥ, and the list of its characters
  if await candidates_shown; then
    import -window root "$build/screenshots/kiosk_input_method_$size.png" || true
  else
    fail "$case: no list of characters for ㄓㄨㄥ"
  fi
  xdotool key 1 j p 6 Return  # 中, ㄨㄣˊ, committed
  await reported 'song_name 中文' || fail "$case: 注音 did not type 中文 into the title box: $(tail -1 "$out")"
  xdotool key ctrl+space
  await is_input_method keyboard-us || fail "$case: Ctrl+Space switched to '$(input_method)', not back to the keyboard"
  xdotool key a b
  await reported 'song_name 中文ab' || fail "$case: the keyboard did not type ab after 中文: $(tail -1 "$out")"
}

type_in_session() {
  local case=$1 bus=$2 size=$3
  : >"$out"
  KARAOKE_X_ARGS="-screen 0 ${size}x24 -nolisten tcp" "$session" 7 >"$out" 2>"$work/session.log" &
  session_pid=$!
  type_keys "$case" "$bus" "$size"
  # Stopped, the session takes its X server, its input method and its own bus along.
  kill -TERM "$session_pid"
  wait "$session_pid" || true
  session_pid=""
  if pgrep -f "$XDG_RUNTIME_DIR/zintar-karaoke-x" >&2; then fail "$case: the session left processes running"; fi
  if [ "$bus" != own ] && dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus \
    /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner string:org.fcitx.Fcitx5 | grep -q true; then
    fail "$case: fcitx5 still runs after the session"
  fi
  unset DBUS_SESSION_BUS_ADDRESS DISPLAY XAUTHORITY
}

mkdir -p "$build/screenshots"
type_in_session "own bus" own 1024x768

# A login session that has a bus (systemd's user bus, with dbus-user-session).
exec 5< <(dbus-daemon --session --nofork --nopidfile --address="unix:path=$work/login-bus" \
  --print-address=1 2>"$work/login-bus.log")
login_bus_pid=$!
read -r login_bus <&5
export DBUS_SESSION_BUS_ADDRESS="$login_bus"
type_in_session "login session's bus" "$login_bus" 1920x1080

if ls -d "$XDG_RUNTIME_DIR"/zintar-karaoke-x.* 2>/dev/null; then fail "the kiosk session left its folder behind"; fi
[ "$failures" = 0 ] && echo "input method test passed"
exit $((failures > 0))
