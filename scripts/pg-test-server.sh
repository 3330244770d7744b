#!/usr/bin/env bash
# Starts or stops a throw-away PostgreSQL server on 127.0.0.1 for the tests.
#   scripts/pg-test-server.sh start DIR PORT [durable]   prints the server's URL
#   scripts/pg-test-server.sh restart DIR fast|immediate
#   scripts/pg-test-server.sh stop DIR
# By default the server trades durability for speed (fsync and synchronous
# commit off). "durable" keeps both on: a server that keeps its promises,
# for the tests that restart it or kill it and then count what survived.
# As root, the server runs as the unprivileged user "postgres".
set -euo pipefail
cmd=${1:?start|stop}
dir=${2:?data directory}
pgbin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)

as_pg() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

case "$cmd" in
start)
  port=${3:-54329}
  speed="-c fsync=off -c synchronous_commit=off -c full_page_writes=off"
  [ "${4:-}" = durable ] && speed="-c fsync=on -c synchronous_commit=on -c full_page_writes=on"
  rm -rf "$dir"
  mkdir -p "$dir"
  [ "$(id -u)" -eq 0 ] && chown postgres:postgres "$dir"
  as_pg "$pgbin/initdb" -D "$dir/data" -U postgres --auth=trust -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1
  as_pg "$pgbin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
    -o "-p $port -c listen_addresses=127.0.0.1 -k $dir $speed -c max_connections=100" \
    start >/dev/null
  echo "postgresql://postgres@127.0.0.1:$port/postgres"
  ;;
restart)
  mode=${3:-fast}
  as_pg "$pgbin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -m "$mode" -w -t 60 restart >/dev/null
  ;;
stop)
  if [ -d "$dir/data" ]; then
    as_pg "$pgbin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
  ;;
*)
  echo "usage: $0 start DIR [PORT [durable]] | restart DIR fast|immediate | stop DIR" >&2
  exit 2
  ;;
esac
