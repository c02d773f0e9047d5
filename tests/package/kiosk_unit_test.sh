#!/usr/bin/env bash
# The kiosk unit's restarts under a real systemd: the unpacked package's zintar-karaoke@.service run by a
# systemd user manager of this test's own, with the unpacked program through its kiosk-session on an X
# server of its own (Xvfb). A drop-in takes out what only the system manager can give a room (another
# user's login session on a virtual terminal); the restart rules are the unit's own. Then the package's
# maintainer scripts on that manager: a `systemctl` first on PATH sends their system calls to it.
#
#   kiosk_unit_test.sh ROOT CONTROL WORK
#
# ROOT is the unpacked package, CONTROL its control files (dpkg-deb -e), WORK an empty folder of the
# test's. Run by package_test.sh as root inside a mount namespace of its own (unshare --mount): a user
# manager starts only where systemd runs the system, so the namespace gets a /run/systemd of its own that
# says so, and an /etc/systemd/system of its own for the purge, which nothing outside it sees. Prints a
# FAIL line for each fault and exits 1 after any.
set -euo pipefail
root=$(realpath "$1")
control=$(realpath "$2")
work=$(realpath "$3")
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

mount -t tmpfs tmpfs /run/systemd
mkdir /run/systemd/system
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime"
unset XDG_CONFIG_HOME DBUS_SESSION_BUS_ADDRESS DISPLAY XAUTHORITY
units="$HOME/.config/systemd/user"
mkdir -p "$units" "$HOME/data"
mkdir -m 700 "$XDG_RUNTIME_DIR"
cp "$root/lib/systemd/system/zintar-karaoke@.service" "$units/"
session="$root/usr/share/zintar-karaoke/scripts/kiosk-session"
mkdir "$units/zintar-karaoke@.service.d"
cat >"$units/zintar-karaoke@.service.d/test.conf" <<EOF
[Service]
User=
PAMName=
TTYPath=
TTYReset=no
TTYVHangup=no
TTYVTDisallocate=no
StandardInput=null
UtmpIdentifier=
WorkingDirectory=$HOME
LimitCORE=0
Environment=HOME=$HOME XDG_DATA_HOME=$HOME/data KARAOKE_X_SERVER=Xvfb "KARAOKE_X_ARGS=-screen 0 1024x768x24 -nolisten tcp"
ExecStart=
ExecStart=$session 7 -- --no-demo
EOF
# A room whose command line is wrong.
mkdir "$units/zintar-karaoke@wrong.service.d"
printf '[Service]\nExecStart=\nExecStart=%s 7 -- --no-such-option\n' "$session" \
  >"$units/zintar-karaoke@wrong.service.d/wrong.conf"

/lib/systemd/systemd --user >"$work/manager.log" 2>&1 &
manager_pid=$!
stop_manager() {
  systemctl --user stop 'zintar-karaoke@*.service' 2>/dev/null || true
  kill "$manager_pid" 2>/dev/null || true
  wait "$manager_pid" 2>/dev/null || true
}
trap stop_manager EXIT

# Waits up to 60 s for `condition` (a command) to hold; answers whether it did.
await() {
  for _ in $(seq 600); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}
# Up, whether every unit of its own started or not (degraded).
manager_runs() {
  case "$(systemctl --user is-system-running 2>/dev/null)" in running | degraded) return 0 ;; *) return 1 ;; esac
}
await manager_runs ||
  { cat "$work/manager.log" >&2; echo "FAIL: the systemd user manager did not start" >&2; exit 1; }

unit=zintar-karaoke@ktv.service
property() { systemctl --user show -p "$2" --value "$1"; }
station_pid() { pgrep -P "$(property "$unit" MainPID)" -x zintar-karaoke; }
# The unit runs a station whose start is the given count of restarts.
station_runs_after() {
  [ "$(property "$unit" NRestarts)" = "$1" ] && [ "$(property "$unit" ActiveState)" = active ] && station_pid >/dev/null
}
# Ended for good: inactive or failed. A restart pending shows as activating (auto-restart), from the
# moment the session ends.
ended() { case "$(property "$1" ActiveState)" in inactive | failed) return 0 ;; *) return 1 ;; esac; }
# The station's main screen, with its display and the session's cookie; sets window.
main_screen() {
  local pid
  pid=$(station_pid) || return 1
  while read -r setting; do export "${setting?}"; done < <(tr '\0' '\n' <"/proc/$pid/environ" | grep -E '^(DISPLAY|XAUTHORITY)=')
  window=$(timeout 60 xdotool search --sync --onlyvisible --name '電腦點歌系統' | head -1)
  [ -n "$window" ] && xdotool windowfocus --sync "$window"
}
# Asks the main screen to close, as a window manager's close button does.
close_main_screen() {
  main_screen || return 1
  python3 - "$window" <<'EOF'
import ctypes, sys
x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x11.XFlush.argtypes = [ctypes.c_void_p]

class ClientMessage(ctypes.Structure):  # XClientMessageEvent, padded to the size of an XEvent
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]

display = x11.XOpenDisplay(None)
window = int(sys.argv[1])
event = ClientMessage(type=33, window=window, format=32,  # 33: ClientMessage
                      message_type=x11.XInternAtom(display, b"WM_PROTOCOLS", 0))
event.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
sys.exit(0 if display and x11.XSendEvent(display, window, 0, 0, ctypes.byref(event)) and x11.XFlush(display) else 1)
EOF
}

systemctl --user start "$unit"
await station_runs_after 0 || fail "the unit started no station: $(systemctl --user status "$unit" 2>&1)"

# Every end from outside or by accident: the station is started again.
ends=(
  "killed by SIGTERM (a watchdog, an admin)|kill:TERM"
  "killed by SIGKILL|kill:KILL"
  "crashed (SIGSEGV)|kill:SEGV"
  "its window closed (exit status 3)|close"
  "systemctl kill (SIGTERM to the whole session)|unit-kill"
)
restarts=0
for case in "${ends[@]}"; do
  end=${case%|*}
  how=${case#*|}
  case "$how" in
    kill:*) kill -s "${how#kill:}" "$(station_pid)" || fail "$end: no station to kill" ;;
    close) close_main_screen || fail "$end: no main screen to close" ;;
    unit-kill) systemctl --user kill -s TERM "$unit" ;;
  esac
  restarts=$((restarts + 1))
  if ! await station_runs_after "$restarts"; then
    fail "$end: the station was not started again: $(systemctl --user status "$unit" 2>&1 | head -20)"
    systemctl --user restart "$unit"  # for the next case; the count starts again
    restarts=0
    await station_runs_after 0 || true
  fi
done

# The power-off menu's 0.關機, 2 (end the station, the computer stays on) and 確定: ended for good, status 0.
if main_screen; then
  xdotool key --delay 150 0 2 Return 2>/dev/null || true  # the display may go with the station before xdotool ends
  await ended "$unit" || fail "the power-off menu's end was followed by a restart"
  [ "$(property "$unit" ExecMainStatus)" = 0 ] || fail "the power-off menu ended the session with $(property "$unit" ExecMainStatus)"
else
  fail "no main screen for the power-off menu"
fi

# systemctl stop: ended for good, cleanly, nothing of the session left running.
systemctl --user start "$unit"
if await station_runs_after 0; then
  systemctl --user stop "$unit"
  ended "$unit" || fail "systemctl stop did not end the unit"
  [ "$(property "$unit" Result)" = success ] || fail "systemctl stop left the unit's result $(property "$unit" Result)"
  if pgrep -f "$XDG_RUNTIME_DIR/zintar-karaoke-x" >&2 || pgrep -f "^$root/usr/bin/zintar-karaoke" >&2; then
    fail "systemctl stop left the session's processes running"
  fi
else
  fail "the unit did not start again after the power-off menu"
fi

# A wrong command line (status 2): not started again.
systemctl --user start zintar-karaoke@wrong.service
await ended zintar-karaoke@wrong.service || fail "a wrong command line was started again"
[ "$(property zintar-karaoke@wrong.service ExecMainStatus)" = 2 ] ||
  fail "a wrong command line ended with $(property zintar-karaoke@wrong.service ExecMainStatus), not 2"

# Removing the package stops the rooms; upgrading it leaves them singing. policy-rc.d, which may forbid
# maintainer scripts to touch services (as in containers), is looked up under DPKG_ROOT: none here.
mkdir "$work/bin" "$work/dpkg-root"
cat >"$work/bin/systemctl" <<EOF
#!/bin/sh
for argument; do
  shift
  [ "\$argument" = --system ] || set -- "\$@" "\$argument"
done
exec $(command -v systemctl) --user "\$@"
EOF
chmod +x "$work/bin/systemctl"
maintainer() { PATH="$work/bin:$PATH" DPKG_ROOT="$work/dpkg-root" "$control/$1" "${@:2}"; }
systemctl --user start "$unit"
if await station_runs_after 0; then
  singing=$(station_pid)
  maintainer prerm upgrade 1.0.1 || fail "prerm upgrade failed"
  [ "$(station_pid)" = "$singing" ] || fail "upgrading the package stopped the room"
  maintainer prerm remove || fail "prerm remove failed"
  ended "$unit" || fail "removing the package left the room running: $(property "$unit" ActiveState)"
  if pgrep -f "^$root/usr/bin/zintar-karaoke" >&2; then fail "removing the package left the station running"; fi
else
  fail "the unit did not start for the package's removal"
fi
# Purging drops the links that enabled rooms at boot, and only those.
mount -t tmpfs tmpfs /etc/systemd/system
mkdir /etc/systemd/system/multi-user.target.wants
ln -s /lib/systemd/system/zintar-karaoke@.service /etc/systemd/system/multi-user.target.wants/zintar-karaoke@ktv.service
ln -s /lib/systemd/system/ssh.service /etc/systemd/system/multi-user.target.wants/ssh.service
maintainer postrm purge || fail "postrm purge failed"
[ ! -L /etc/systemd/system/multi-user.target.wants/zintar-karaoke@ktv.service ] ||
  fail "purging the package kept the link that starts a room at boot"
[ -L /etc/systemd/system/multi-user.target.wants/ssh.service ] || fail "purging the package removed another unit's link"

[ "$failures" = 0 ] && echo "kiosk unit test passed"
exit $((failures > 0))
