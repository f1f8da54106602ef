#!/usr/bin/env bash
# A throw-away PostgreSQL server for one test: a new cluster in a temporary
# folder, reachable on a Unix socket in that folder only (no TCP), run by an
# unprivileged user (the server refuses root), stopped and removed when the
# test ends, also when it fails or is interrupted.
#
#   tests/db/pg_server.sh run COMMAND [ARGS...]   start a server, run COMMAND, stop it;
#                                                 exits with COMMAND's status
#   tests/db/pg_server.sh stop [MODE]             inside COMMAND: stop its server
#                                                 (pg_ctl's mode, default immediate)
#   tests/db/pg_server.sh start                   inside COMMAND: start it again
#
# COMMAND sees PGHOST (the socket folder), PGPORT, PGDATABASE=postgres,
# KALVANE_TEST_PG_DIR and KALVANE_TEST_PG_BINDIR (the server's programs,
# psql among them), and connects as the superuser "postgres" without a
# password, or as "kalvane_secret" with one (scram-sha-256), a role that the
# test itself creates. As root the server runs as KALVANE_TEST_PG_USER
# (default: the postgres system user of Debian's package; made as a system
# user when missing); otherwise as the caller. KALVANE_PG_BINDIR names the
# server's programs (default: the newest /usr/lib/postgresql/*/bin).
#
# With KALVANE_TEST_PG_TLS=1 the server also listens on 127.0.0.1, on a free
# TCP port of KALVANE_TEST_PG_PORTS (default 56500-56599), where it takes TLS
# connections only and passwords by scram-sha-256 only. The test makes a CA
# and the server's certificate for IP:127.0.0.1, and a second CA that signed
# nothing; COMMAND sees KALVANE_TEST_PG_CA and KALVANE_TEST_PG_OTHER_CA (the
# CAs' certificates), and PGPORT is the TCP port.
set -euo pipefail

bindir=${KALVANE_PG_BINDIR:-}
if [ -z "$bindir" ]; then
  bindir=$(find /usr/lib/postgresql -maxdepth 3 -path '*/bin/initdb' 2>/dev/null | sort -V | tail -n 1)
  bindir=${bindir%/initdb}
fi
[ -x "$bindir/pg_ctl" ] || { echo "pg_server: no PostgreSQL server programs (install postgresql)" >&2; exit 2; }

server_user=${KALVANE_TEST_PG_USER:-postgres}

as_server() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u "$server_user" -- "$@"
  else
    "$@"
  fi
}

pg_ctl_of() {
  local dir=$1
  shift
  as_server "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" "$@"
}

start_server() {
  local dir=$1
  if ! pg_ctl_of "$dir" -w -t 60 start >/dev/null; then
    echo "pg_server: the server did not start; its log:" >&2
    cat "$dir/server.log" >&2 || true
    return 2
  fi
}

make_server() {
  local dir=$1
  if [ "$(id -u)" -eq 0 ]; then
    if ! id "$server_user" >/dev/null 2>&1; then
      useradd --system --no-create-home --shell /usr/sbin/nologin "$server_user"
    fi
    chown "$server_user" "$dir"
  fi
  chmod 0755 "$dir"
  if [ "${KALVANE_TEST_PG_TLS:-}" = 1 ]; then make_certificates "$dir"; fi
  as_server "$bindir/initdb" -D "$dir/data" -U postgres -E UTF8 --locale=C.UTF-8 --no-sync \
    --auth-local=trust --auth-host=reject >"$dir/initdb.log" 2>&1 ||
    { cat "$dir/initdb.log" >&2; return 2; }
  as_server tee -a "$dir/data/postgresql.conf" >/dev/null <<CONF
listen_addresses = ''
unix_socket_directories = '$dir'
max_connections = 60
CONF
  as_server tee "$dir/data/pg_hba.conf" >/dev/null <<'HBA'
local all kalvane_secret scram-sha-256
local all all trust
HBA
  if [ "${KALVANE_TEST_PG_TLS:-}" != 1 ]; then
    echo 5432 >"$dir/port"
    start_server "$dir"
    return
  fi
  as_server tee -a "$dir/data/postgresql.conf" >/dev/null <<CONF
listen_addresses = '127.0.0.1'
ssl = on
ssl_cert_file = '$dir/tls/server.crt'
ssl_key_file = '$dir/tls/server.key'
password_encryption = 'scram-sha-256'
CONF
  as_server tee -a "$dir/data/pg_hba.conf" >/dev/null <<'HBA'
hostssl all all 127.0.0.1/32 scram-sha-256
host all all 127.0.0.1/32 reject
HBA
  # Another program may hold a port of the range: the next one is tried.
  local range=${KALVANE_TEST_PG_PORTS:-56500-56599} port
  for port in $(seq "${range%-*}" "${range#*-}" | shuf); do
    echo "port = $port" | as_server tee -a "$dir/data/postgresql.conf" >/dev/null
    echo "$port" >"$dir/port"
    if pg_ctl_of "$dir" -w -t 60 start >/dev/null 2>&1; then return; fi
  done
  echo "pg_server: the server did not start on any port of $range; its log:" >&2
  cat "$dir/server.log" >&2 || true
  return 2
}

# A CA, the server's certificate and key signed by it (subjectAltName
# IP:127.0.0.1, for verify-full on the address), and another CA.
make_certificates() {
  local tls=$1/tls
  mkdir "$tls"
  (
    cd "$tls"
    for ca in ca other-ca; do
      openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Kalvane test $ca" \
        -keyout "$ca.key" -out "$ca.crt" 2>/dev/null
    done
    openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout server.key -out server.csr 2>/dev/null
    printf 'subjectAltName=IP:127.0.0.1\n' >server.ext
    openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 2 \
      -extfile server.ext -out server.crt 2>/dev/null
    chmod 0600 server.key
    chmod 0644 ca.crt other-ca.crt server.crt
  )
  if [ "$(id -u)" -eq 0 ]; then chown -R "$server_user" "$tls"; fi
}

run() {
  [ $# -gt 0 ] || { echo "usage: pg_server.sh run COMMAND [ARGS...]" >&2; exit 1; }
  local dir
  dir=$(mktemp -d "${TMPDIR:-/tmp}/kalvane-pg.XXXXXX")
  # shellcheck disable=SC2064  # the folder is fixed now
  trap "stop_and_remove '$dir'" EXIT
  trap 'exit 130' INT TERM
  make_server "$dir"
  local status=0
  if [ "${KALVANE_TEST_PG_TLS:-}" = 1 ]; then
    export KALVANE_TEST_PG_CA=$dir/tls/ca.crt KALVANE_TEST_PG_OTHER_CA=$dir/tls/other-ca.crt
  fi
  PGHOST=$dir PGPORT=$(cat "$dir/port") PGDATABASE=postgres KALVANE_TEST_PG_DIR=$dir \
    KALVANE_TEST_PG_BINDIR=$bindir "$@" || status=$?
  exit "$status"
}

stop_and_remove() {
  local dir=$1
  if [ -f "$dir/data/postmaster.pid" ]; then
    pg_ctl_of "$dir" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
}

test_dir() {
  [ -n "${KALVANE_TEST_PG_DIR:-}" ] || { echo "pg_server: not inside 'pg_server.sh run'" >&2; exit 1; }
  printf '%s' "$KALVANE_TEST_PG_DIR"
}

case ${1:-} in
  run) shift; run "$@" ;;
  stop) pg_ctl_of "$(test_dir)" -m "${2:-immediate}" -w stop >/dev/null ;;
  start) start_server "$(test_dir)" ;;
  *) echo "usage: pg_server.sh run COMMAND [ARGS...] | stop [MODE] | start" >&2; exit 1 ;;
esac
