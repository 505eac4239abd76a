#!/usr/bin/env bash
# Sourced by scripts/test.sh: starts a throwaway PostgreSQL cluster in a temporary folder,
# listening on a Unix socket only (no TCP), and exports its connection string as
# VARUNDA_TEST_DB_URL. stop_test_server removes it again; test.sh calls it on every exit.
# The server refuses to run as root: under root (CI) it runs as the "postgres" system user,
# or "nobody" when there is none.

start_test_server() {
    local bin
    bin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)"
    if [ -z "$bin" ] || [ ! -x "$bin/initdb" ]; then
        echo "PostgreSQL não encontrado (/usr/lib/postgresql/*/bin): os testes no servidor serão pulados." >&2
        return 0
    fi
    TEST_SERVER_BIN="$bin"
    TEST_SERVER_DIR="$(mktemp -d "${TMPDIR:-/tmp}/varunda-pg.XXXXXX")"
    TEST_SERVER_AS=()
    if [ "$(id -u)" -eq 0 ]; then
        local user=postgres
        id -u "$user" > /dev/null 2>&1 || user=nobody
        chown "$user" "$TEST_SERVER_DIR"
        TEST_SERVER_AS=(runuser -u "$user" --)
    fi
    local data="$TEST_SERVER_DIR/data" socket="$TEST_SERVER_DIR"
    # Trust on the socket alone: only this machine's users reach the folder, and the cluster
    # lives as long as the test run.
    "${TEST_SERVER_AS[@]}" "$bin/initdb" -D "$data" -U varunda -A trust -E UTF8 --no-locale --no-sync \
        > "$TEST_SERVER_DIR/initdb.log" 2>&1 || {
        cat "$TEST_SERVER_DIR/initdb.log" >&2
        return 1
    }
    # The role reports read under, as the README has the administrator make it: it reads
    # every schema and table the tests' role makes. Set in template1 before the server starts
    # (no client program needed), so the test database inherits the default rights.
    printf '%s\n' \
        "CREATE ROLE varunda_relatorio NOLOGIN" \
        "GRANT varunda_relatorio TO varunda" \
        "ALTER DEFAULT PRIVILEGES FOR ROLE varunda GRANT USAGE ON SCHEMAS TO varunda_relatorio" \
        "ALTER DEFAULT PRIVILEGES FOR ROLE varunda GRANT SELECT ON TABLES TO varunda_relatorio" |
        "${TEST_SERVER_AS[@]}" "$bin/postgres" --single -D "$data" template1 \
            > "$TEST_SERVER_DIR/role.log" 2>&1 && ! grep -q "ERROR" "$TEST_SERVER_DIR/role.log" || {
        cat "$TEST_SERVER_DIR/role.log" >&2
        return 1
    }
    # Durability is of no use to a cluster thrown away at the end; speed is.
    "${TEST_SERVER_AS[@]}" "$bin/pg_ctl" -D "$data" -l "$TEST_SERVER_DIR/server.log" -w -s \
        -o "-c listen_addresses='' -c unix_socket_directories='$socket' -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200" \
        start || {
        cat "$TEST_SERVER_DIR/server.log" >&2
        return 1
    }
    "$bin/createdb" -h "$socket" -U varunda varunda_test
    export VARUNDA_TEST_DB_URL="host=$socket user=varunda dbname=varunda_test"
    echo "Servidor de teste: $VARUNDA_TEST_DB_URL"
}

stop_test_server() {
    if [ -n "${TEST_SERVER_DIR:-}" ] && [ -d "$TEST_SERVER_DIR" ]; then
        "${TEST_SERVER_AS[@]}" "$TEST_SERVER_BIN/pg_ctl" -D "$TEST_SERVER_DIR/data" -m immediate -s stop \
            > /dev/null 2>&1 || true
        rm -rf "$TEST_SERVER_DIR"
    fi
}
