#!/usr/bin/env bash
# A throw-away PostgreSQL server for the tests: a temporary data folder, a
# free port on 127.0.0.1, run as an unprivileged user (postgres when this
# runs as root).
#   scripts/pg-test-server.sh start DIR   start one; its connection goes to DIR/connection
#   scripts/pg-test-server.sh stop DIR    stop it and remove DIR
# The server's data and socket live in a fresh folder under the temporary
# directory, not in DIR: the server's user may not be able to enter the
# build tree (a build inside a home folder, run as root).
# Without the server packages `start` says so, writes no connection and
# exits 0: the PostgreSQL tests then report themselves skipped.
set -euo pipefail

cmd="${1:-}"
dir="${2:-}"
if [ -z "$cmd" ] || [ -z "$dir" ]; then
  echo "usage: $0 start|stop DIR" >&2
  exit 2
fi

bindir=""
for d in /usr/lib/postgresql/*/bin; do
  [ -x "$d/initdb" ] && [ -x "$d/pg_ctl" ] && bindir="$d"
done

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

# Stops the server DIR names (if any) and removes its folder.
stop_server() {
  [ -f "$dir/server" ] || return 0
  local server
  server=$(cat "$dir/server")
  case "$server" in
    "${TMPDIR:-/tmp}"/veldrin-pg.*) ;;
    *) echo "$dir/server names no server folder of this script: $server" >&2; return 1 ;;
  esac
  if [ -n "$bindir" ] && [ -f "$server/data/postmaster.pid" ]; then
    as_owner "$bindir/pg_ctl" -D "$server/data" -m "$1" -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$server"
  rm -f "$dir/server"
}

case "$cmd" in
  start)
    rm -f "$dir/connection"
    if [ -z "$bindir" ]; then
      echo "PostgreSQL server packages are not installed: the PostgreSQL tests are skipped."
      exit 0
    fi
    if [ "$(id -u)" -eq 0 ] && ! id postgres >/dev/null 2>&1; then
      echo "No postgres user to run the server as: the PostgreSQL tests are skipped."
      exit 0
    fi
    stop_server immediate
    mkdir -p "$dir"
    server=$(mktemp -d "${TMPDIR:-/tmp}/veldrin-pg.XXXXXX")
    echo "$server" >"$dir/server"
    mkdir -p "$server/data" "$server/socket"
    if [ "$(id -u)" -eq 0 ]; then
      chown -R postgres: "$server"
    fi
    as_owner "$bindir/initdb" -D "$server/data" -A trust -U postgres -E UTF8 --locale=C.UTF-8 >"$server/initdb.log" 2>&1 || {
      cat "$server/initdb.log" >&2
      exit 1
    }
    for attempt in 1 2 3 4 5 6 7 8; do
      port=$((20000 + (RANDOM * 32768 + RANDOM) % 40000))
      # a port someone answers on is taken
      if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
        continue
      fi
      # Durability is of no use to a server that is thrown away after the run.
      if as_owner "$bindir/pg_ctl" -D "$server/data" -l "$server/server.log" -w -t 60 \
          -o "-k $server/socket -h 127.0.0.1 -p $port -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200" \
          start >/dev/null; then
        echo "host=127.0.0.1 port=$port user=postgres dbname=postgres" >"$dir/connection"
        echo "PostgreSQL test server on 127.0.0.1:$port ($server)"
        exit 0
      fi
    done
    cat "$server/server.log" >&2 || true
    echo "could not start the PostgreSQL test server" >&2
    exit 1
    ;;
  stop)
    stop_server fast
    rm -rf "$dir"
    ;;
  *)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
