# Shared by the private test servers' scripts (pulse-, cups- and pg-test-server.sh), which source it
# with their arguments: each is used as `SCRIPT start|stop DIR`. It sets `command` and `dir` (DIR made
# and taken as an absolute path) and gives the process helpers below.

usage() {
    echo "usage: $0 start|stop DIR" >&2
    exit 2
}

[ $# -eq 2 ] || usage
command=$1
mkdir -p "$2"
dir=$(cd "$2" && pwd)

# True while process $1 runs. A finished daemon can stay a zombie where nothing reaps orphans (some
# containers' init), and a zombie still answers kill -0.
running() {
    kill -0 "$1" 2>/dev/null || return 1
    state=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
    case "$state" in
    Z*) return 1 ;;
    esac
}

# Prints the process id kept in file $1 when that process runs; fails otherwise.
running_pid_in() {
    [ -f "$1" ] || return 1
    pid=$(cat "$1" 2>/dev/null) || return 1
    [ -n "$pid" ] && running "$pid" || return 1
    echo "$pid"
}

# Waits up to $2 tries of 50 ms for process $1, asked to end already, to go; then insists.
wait_or_kill() {
    tries=0
    while running "$1"; do
        tries=$((tries + 1))
        if [ "$tries" -gt "$2" ]; then
            kill -9 "$1" 2>/dev/null || true
            break
        fi
        sleep 0.05
    done
}
