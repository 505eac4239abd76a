#!/usr/bin/env bash
# The load run's table (bench/README.md, "Several desks on one server"): varunda-carga flat out
# for each number of desks, once without faults and once with 1% of the statements cut (as
# many held back) and the server restarted halfway, against bench/pgserver.sh's server. Each
# line gives the load average of the machine before and after the run, then the run's
# summary line. The full output of each run is kept in $CARGA_LOG_DIR (default
# /tmp/varunda-carga-bench).
#
#   bash bench/pgserver.sh start
#   bash bench/carga.sh                   # CARGA_DESKS="1 2 5 10 20" CARGA_SECONDS=20
set -euo pipefail
cd "$(dirname "$0")/.."

DIR="${VARUNDA_BENCH_PG_DIR:-/tmp/varunda-bench-pg}"
CARGA="${VARUNDA_CARGA_BIN:-build/tools/varunda-carga}"
EACH="${CARGA_SECONDS:-20}"
DESKS="${CARGA_DESKS:-1 2 5 10 20}"
LOGS="${CARGA_LOG_DIR:-/tmp/varunda-carga-bench}"
mkdir -p "$LOGS"

BIN="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)"
AS=()
if [ "$(id -u)" -eq 0 ]; then
    AS=(runuser -u postgres --)
fi
export VARUNDA_DB_URL="$(bash bench/pgserver.sh url)"

restart_halfway() {
    # The desks start within a second or two; halfway through their time the server goes.
    sleep $((EACH / 2 + 2))
    "${AS[@]}" "$BIN/pg_ctl" -D "$DIR/data" -l "$DIR/server.log" -m fast -w -s restart > /dev/null
}

for n in $DESKS; do
    for faults in none cuts+restart; do
        before="$(cut -d' ' -f1-3 /proc/loadavg)"
        args=(--desks "$n" --seconds "$EACH" --single-seconds 10 --memory-every 0)
        restarter=
        if [ "$faults" != none ]; then
            args+=(--cut-share 1)
            restart_halfway &
            restarter=$!
        fi
        log="$LOGS/desks$n-$faults.log"
        status=0
        "$CARGA" "${args[@]}" > "$log" 2>&1 || status=$?
        [ -n "$restarter" ] && wait "$restarter"
        after="$(cut -d' ' -f1-3 /proc/loadavg)"
        echo "$(date -u +%H:%M) desks=$n faults=$faults exit=$status load_before=${before// /,} load_after=${after// /,}"
        echo "    $(tail -n 1 "$log")"
    done
done
