#!/bin/sh
# A private PostgreSQL 15 server for the shared-catalog tests.
#
#   pg-test-server.sh start DIR   start it (or find it running) and print the KARAOKE_TEST_PG line
#   pg-test-server.sh stop DIR    stop it; nothing to do when none runs
#
# Everything the server keeps lives under DIR: its data folder DIR/data, its log DIR/server.log and its
# socket folder DIR/sock. It listens on that Unix socket only (no TCP port), lets in the local user
# "karaoke" without a password (the socket folder is the server owner's alone), and holds the database
# "karaoke" (UTF-8, C ordering; the catalog names its own collations). PostgreSQL refuses to run as root:
# as root the server runs as the postgres system user, who is given DIR. The data folder is made once
# and kept, so a stop and a start give the same server with its data (the outage tests rely on it).
set -eu
. "$(dirname "$0")/test-server-lib.sh"
bin=/usr/lib/postgresql/15/bin
[ -x "$bin/pg_ctl" ] || {
    echo "$0: needs PostgreSQL 15 ($bin/pg_ctl; apt-get install postgresql)" >&2
    exit 1
}

# Runs a command as the server's owner.
if [ "$(id -u)" -eq 0 ]; then
    owner=postgres
    as_owner() { runuser -u postgres -- "$@"; }
else
    owner=$(id -un)
    as_owner() { "$@"; }
fi

connection="postgresql:///karaoke?host=$dir/sock&user=karaoke"

start() {
    if [ "$(id -u)" -eq 0 ]; then
        chown "$owner" "$dir"
        # The owner must reach DIR through its parent (mktemp makes private folders).
        parent=$(dirname "$dir")
        as_owner test -x "$parent" || chmod a+x "$parent"
    fi
    if as_owner "$bin/pg_ctl" status -D "$dir/data" >/dev/null 2>&1; then
        echo "KARAOKE_TEST_PG=$connection"
        return 0
    fi
    if [ ! -f "$dir/data/PG_VERSION" ]; then
        as_owner mkdir -p "$dir/data" "$dir/sock"
        as_owner chmod 700 "$dir/data" "$dir/sock"
        as_owner "$bin/initdb" -D "$dir/data" -U karaoke --auth=trust --encoding=UTF8 --no-locale \
            --no-sync >>"$dir/initdb.log" 2>&1 || {
            echo "$0: initdb failed; see $dir/initdb.log" >&2
            return 1
        }
        cat >>"$dir/data/postgresql.conf" <<EOF
listen_addresses = ''
unix_socket_directories = '$dir/sock'
fsync = off
full_page_writes = off
max_connections = 200
EOF
        fresh=1
    fi
    as_owner "$bin/pg_ctl" start -D "$dir/data" -l "$dir/server.log" -w -t 60 >/dev/null || {
        echo "$0: the server did not start; see $dir/server.log" >&2
        return 1
    }
    if [ "${fresh:-0}" = 1 ]; then
        as_owner "$bin/psql" -q -h "$dir/sock" -U karaoke -d postgres -c 'CREATE DATABASE karaoke' || {
            echo "$0: cannot create the database karaoke" >&2
            return 1
        }
    fi
    echo "KARAOKE_TEST_PG=$connection"
}

stop() {
    [ -f "$dir/data/PG_VERSION" ] || return 0
    as_owner "$bin/pg_ctl" stop -D "$dir/data" -m fast -w -t 60 >/dev/null 2>&1 || true
}

case "$command" in
start) start ;;
stop) stop ;;
*) usage ;;
esac
