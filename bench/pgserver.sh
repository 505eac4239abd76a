#!/usr/bin/env bash
# The benchmarks' PostgreSQL server: a cluster of its own in $VARUNDA_BENCH_PG_DIR (default
# /tmp/varunda-bench-pg), kept between runs, listening on a Unix socket in that folder only,
# with the durable settings of a real installation (fsync, synchronous_commit and
# full_page_writes on), so that "an order stored durably" means the same as on the file.
# Its database "varunda_bench" is filled once with a copy of the benchmarks' file (made by
# varunda_bench on its first run) through "varunda --copy-to".
#
#   bash bench/pgserver.sh start    initdb if needed, start, fill once; prints the URL
#   bash bench/pgserver.sh url      the connection string for VARUNDA_BENCH_DB_URL
#   bash bench/pgserver.sh status
#   bash bench/pgserver.sh stop     stops the server; the data stays for the next start
#   bash bench/pgserver.sh remove   stops it and deletes the folder and its data
#
# The server refuses to run as root: under root it runs as the "postgres" system user.
set -euo pipefail
cd "$(dirname "$0")/.."

DIR="${VARUNDA_BENCH_PG_DIR:-/tmp/varunda-bench-pg}"
DATA="$DIR/data"
DBNAME=varunda_bench
BENCH_DIR="${VARUNDA_BENCH_DIR:-/tmp/varunda-bench}"
VARUNDA="${VARUNDA_BIN:-build/src/app/varunda}"
URL="host=$DIR user=varunda dbname=$DBNAME"

BIN="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)"
if [ -z "$BIN" ] || [ ! -x "$BIN/initdb" ]; then
    echo "PostgreSQL not found (/usr/lib/postgresql/*/bin): apt-get install postgresql" >&2
    exit 1
fi
AS=()
if [ "$(id -u)" -eq 0 ]; then
    AS=(runuser -u postgres --)
fi

running() {
    [ -f "$DATA/postmaster.pid" ] && "${AS[@]}" "$BIN/pg_ctl" -D "$DATA" status > /dev/null 2>&1
}

psql_bench() {
    "$BIN/psql" -X -q -v ON_ERROR_STOP=1 -h "$DIR" -U varunda "$@"
}

init_cluster() {
    mkdir -p "$DIR"
    [ "$(id -u)" -eq 0 ] && chown postgres "$DIR"
    # Trust on the socket: only this machine's users reach the folder.
    "${AS[@]}" "$BIN/initdb" -D "$DATA" -U varunda -A trust -E UTF8 --no-locale > "$DIR/initdb.log" 2>&1 || {
        cat "$DIR/initdb.log" >&2
        exit 1
    }
    # Written into the cluster's own configuration, so that a plain pg_ctl start keeps them.
    # Durability as shipped; memory and checkpoints as a small dedicated server would have
    # them, and no TCP at all.
    cat >> "$DATA/postgresql.conf" << EOF

# varunda benchmarks
listen_addresses = ''
unix_socket_directories = '$DIR'
fsync = on
synchronous_commit = on
full_page_writes = on
shared_buffers = 256MB
work_mem = 16MB
max_wal_size = 4GB
checkpoint_timeout = 15min
EOF
}

start_cluster() {
    running && return 0
    "${AS[@]}" "$BIN/pg_ctl" -D "$DATA" -l "$DIR/server.log" -w -s start || {
        tail -n 20 "$DIR/server.log" >&2
        exit 1
    }
}

filled() {
    [ "$(psql_bench -d "$DBNAME" -Atc "select count(*) from pg_tables where schemaname = current_schema() and tablename = 'pedidos'")" = 1 ]
}

fill() {
    if ! psql_bench -d postgres -Atc "select 1 from pg_database where datname = '$DBNAME'" | grep -q 1; then
        "$BIN/createdb" -h "$DIR" -U varunda "$DBNAME"
    fi
    filled && return 0
    if [ ! -f "$BENCH_DIR/varunda.mdb" ]; then
        echo "$BENCH_DIR/varunda.mdb does not exist yet: run build/bench/varunda_bench once first" >&2
        exit 1
    fi
    if [ ! -x "$VARUNDA" ]; then
        echo "$VARUNDA not built: cmake --build build --target varunda" >&2
        exit 1
    fi
    # A copy: --copy-to upgrades the file it reads, and the benchmarks' file must stay as the
    # embedded benchmarks know it. It is read as the program's data folder.
    copy_dir="$DIR/source"
    rm -rf "$copy_dir"
    mkdir -p "$copy_dir"
    trap 'rm -rf "$copy_dir"' EXIT
    cp "$BENCH_DIR/varunda.mdb" "$copy_dir/varunda.mdb"
    echo "Copying $BENCH_DIR/varunda.mdb into $DBNAME (one transaction; takes a while)..."
    local start=$SECONDS
    VARUNDA_DATA_DIR="$copy_dir" "$VARUNDA" --copy-to "$URL"
    rm -rf "$copy_dir"
    echo "Copied in $((SECONDS - start)) s; analysing..."
    # Statistics and the visibility map, as autovacuum would leave them after a while.
    psql_bench -d "$DBNAME" -c "vacuum analyze"
}

case "${1:-start}" in
start)
    [ -f "$DATA/PG_VERSION" ] || init_cluster
    start_cluster
    fill
    echo "VARUNDA_BENCH_DB_URL=\"$URL\""
    ;;
url)
    echo "$URL"
    ;;
status)
    if running; then
        echo "running: $URL"
        psql_bench -d "$DBNAME" -Atc "select 'orders: ' || count(*) from pedidos" 2> /dev/null || true
    else
        echo "stopped ($DATA)"
    fi
    ;;
stop)
    if running; then "${AS[@]}" "$BIN/pg_ctl" -D "$DATA" -m fast -s stop; fi
    ;;
remove)
    if running; then "${AS[@]}" "$BIN/pg_ctl" -D "$DATA" -m fast -s stop; fi
    rm -rf "$DIR"
    ;;
*)
    echo "usage: $0 [start|url|status|stop|remove]" >&2
    exit 2
    ;;
esac
