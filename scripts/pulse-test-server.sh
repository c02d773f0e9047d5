#!/bin/sh
# A private PulseAudio server for the recording tests.
#
#   pulse-test-server.sh start DIR   start it (or find it running) and print the PULSE_SERVER line
#   pulse-test-server.sh stop DIR    stop it; nothing to do when none runs
#
# Everything the server keeps lives under DIR: its runtime and state folders, a HOME of its own and the
# socket DIR/native. It runs as the calling user; as root it runs without --system, since a system-wide
# server would take over the machine's socket and need the pulse user. Its sound devices:
#   - "null": a null sink, the default sink, where played sound goes;
#   - "null_monitor_remap": the null sink's monitor as an ordinary source (Qt lists no monitor sources);
#   - "sine": a 440 Hz sine source, the default source (it delivers sound in two-second blocks).
# The remap source is loaded before the sine source on purpose: Qt lists inputs in the server's order and
# takes the first as its default, so a recorder that ignored the server's default would record silence.
# With KARAOKE_PULSE_INPUTS=none the server has the null sink alone: a machine without a microphone,
# whose only source is the sink's monitor.
set -eu
. "$(dirname "$0")/test-server-lib.sh"

# The server and every client call below see only DIR, never the caller's own session server.
export XDG_RUNTIME_DIR="$dir/runtime"
export PULSE_RUNTIME_PATH="$dir/runtime/pulse"
export PULSE_STATE_PATH="$dir/state"
export HOME="$dir/home"
export PULSE_SERVER="unix:$dir/native"
unset PULSE_COOKIE PULSE_SINK PULSE_SOURCE

pid_of_server() {
    running_pid_in "$PULSE_RUNTIME_PATH/pid"
}

start() {
    if pulseaudio --check 2>/dev/null && pid_of_server >/dev/null; then
        echo "PULSE_SERVER=$PULSE_SERVER"
        return 0
    fi
    mkdir -p "$XDG_RUNTIME_DIR" "$PULSE_RUNTIME_PATH" "$PULSE_STATE_PATH" "$HOME"
    chmod 700 "$XDG_RUNTIME_DIR" "$PULSE_RUNTIME_PATH" "$PULSE_STATE_PATH" "$HOME"
    rm -f "$dir/native" "$PULSE_RUNTIME_PATH/pid"

    script="$dir/server.pa"
    cat >"$script" <<EOF
load-module module-native-protocol-unix auth-anonymous=1 socket=$dir/native
load-module module-null-sink sink_name=null
set-default-sink null
EOF
    if [ "${KARAOKE_PULSE_INPUTS:-}" != none ]; then
        cat >>"$script" <<EOF
load-module module-remap-source source_name=null_monitor_remap master=null.monitor
load-module module-sine-source source_name=sine frequency=440
set-default-source sine
EOF
    fi
    # -n: none of the machine's default modules (no hardware, no X11, no session bus).
    pulseaudio -n -F "$script" --daemonize=yes --use-pid-file=yes --exit-idle-time=-1 \
        --disallow-exit=no --log-target="file:$dir/server.log" 2>>"$dir/server.log" || {
        echo "$0: pulseaudio did not start; see $dir/server.log" >&2
        return 1
    }
    # The daemon signals its parent once the modules are loaded; wait for the socket to be sure.
    tries=0
    until [ -S "$dir/native" ]; do
        tries=$((tries + 1))
        if [ $tries -gt 100 ]; then
            echo "$0: no socket $dir/native; see $dir/server.log" >&2
            return 1
        fi
        sleep 0.05
    done
    echo "PULSE_SERVER=$PULSE_SERVER"
}

stop() {
    pulseaudio --kill 2>/dev/null || true
    # --kill only asks; wait for the process to go, then insist.
    if pid=$(pid_of_server); then
        wait_or_kill "$pid" 40
    fi
    rm -f "$dir/native" "$PULSE_RUNTIME_PATH/pid"
}

case "$command" in
start) start ;;
stop) stop ;;
*) usage ;;
esac
