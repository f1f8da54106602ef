#!/usr/bin/env bash
# The Windows kalvane-station on a line with [Database], under Wine, on the
# simulated bench: the station logs in over TCP with TLS (verify-full, the
# factory CA in %APPDATA%\postgresql\root.crt) and SCRAM (the password in
# %APPDATA%\postgresql\pgpass.conf), as docs/many-stations.md tells a Windows
# station to. Runs inside tests/db/pg_server.sh with KALVANE_TEST_PG_TLS=1:
#
#   KALVANE_TEST_PG_TLS=1 tests/db/pg_server.sh run \
#     tests/e2e/win32_station_db_test.sh --build BUILD-WINDOWS --artifacts FOLDER
#
# Cases: db init and db check over TLS; a board programmed, its reservation
# and record in the database; a password in the settings refused; libpq.dll
# missing named; the
# server stopped (nothing programmed, exit 9) and a board
# programmed again once it is back; a wrong CA refused; kalvane.exe
# programs a board (pictures in the artifacts folder); with the Linux
# build named, a Linux and a Windows station on one series. WINEPREFIX names a prefix with a
# running wineserver (scripts/test-windows).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=tests/e2e/x11_driver.sh
source "$here/x11_driver.sh"
# shellcheck source=tests/e2e/wine_test.sh
source "$here/wine_test.sh"
wine_test_start win32_station_db "$@"
[ -n "${KALVANE_TEST_PG_CA:-}" ] || fail "needs tests/db/pg_server.sh run with KALVANE_TEST_PG_TLS=1"
pg_server="$here/../db/pg_server.sh"

readonly wait_seconds=60 # Wine starts slowly on a loaded machine
appdata=""
cleanup() {
  end_session
  if [ -n "$appdata" ]; then rm -rf "$appdata/postgresql"; fi
}
on_exit cleanup
make_work_folder
require_tools Xvfb xdotool timeout import
app="$work/station"
mkdir -p "$app"
cp "$build/bin/kalvane-station.exe" "$build"/bin/libpq.dll "$build"/bin/libssl-3-x64.dll \
  "$build"/bin/libcrypto-3-x64.dll "$build/bench/ftd2xx.dll" "$app/"

sql() { "$KALVANE_TEST_PG_BINDIR/psql" -X -q -t -A -v ON_ERROR_STOP=1 -U postgres -d "${2:-kalvane_wine}" -c "$1"; }
# station ARGUMENTS...: kalvane-station.exe in the app folder; its stdout and
# stderr in $work/out.txt, its exit status in $status.
station() {
  status=0
  (cd "$app" && run_wine kalvane-station.exe "$@") >"$work/out" 2>"$work/err" || status=$?
  cat "$work/out" "$work/err" | tr -d '\r' >"$work/out.txt"
}
expect_status() {
  [ "$status" -eq "$1" ] || fail "exit $status, not $1; stdout: $(cat "$work/out.txt"); stderr: $(cat "$work/err")"
}
expect_said() { grep -qF -- "$1" "$work/out.txt" || fail "the station did not say \"$1\": $(cat "$work/out.txt")"; }
device_serial() { bench show "$FTDI_BENCH" "$1" | tr -d '\r"' | sed -n 's/^SerialNumber: //p'; }

begin "the logins and the station user's pgpass.conf and root.crt under %APPDATA%"
sql "CREATE DATABASE kalvane_wine" postgres
sql "CREATE ROLE kalvane_admin LOGIN SUPERUSER PASSWORD 'admin-pw'" postgres
sql "CREATE ROLE line_wine LOGIN PASSWORD 'line-pw'" postgres
appdata_windows=$(run_wine cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')
appdata_unix=$(run_wine winepath -u "$appdata_windows" 2>/dev/null | tr -d '\r')
[ -d "$appdata_unix" ] || fail "no %APPDATA% folder ($appdata_windows, $appdata_unix)"
appdata=$appdata_unix
mkdir -p "$appdata/postgresql"
printf '127.0.0.1:%s:*:kalvane_admin:admin-pw\r\n127.0.0.1:%s:*:line_wine:line-pw\r\n' "$PGPORT" "$PGPORT" \
  >"$appdata/postgresql/pgpass.conf"
cp "$KALVANE_TEST_PG_CA" "$appdata/postgresql/root.crt"

connection="host=127.0.0.1 port=$PGPORT dbname=kalvane_wine sslmode=verify-full"
settings_text() {
  printf '[Serial]\r\nPrefix=J2\r\nSN=J2000001\r\nLogFile=production.log\r\n[USB]\r\nDescription=Widget\r\n'
  printf '[Database]\r\nConnection=%s\r\nStation=wine-1\r\n' "$1"
}
settings_text "$connection user=line_wine" >"$app/kalvane.ini"
export FTDI_BENCH="$work/bench"
bench init "$FTDI_BENCH" >/dev/null || fail "ftdi-bench init failed"

begin "db init as the administrator, over TLS"
station db init -I kalvane.ini --connection "$connection user=kalvane_admin"
expect_status 0
# The server takes TCP logins over TLS only (pg_server.sh), so each one
# below went by TLS.
sql "GRANT kalvane_station TO line_wine"

begin "db check as the station"
station db check -I kalvane.ini
expect_status 0

begin "a board is programmed with the series' next serial and recorded"
bench attach "$FTDI_BENCH" --type FT232R --location 0x1001 >/dev/null || fail "ftdi-bench attach failed"
station program -I kalvane.ini
expect_status 0
expect_said "serial=J2000001"
[ "$(device_serial 0)" = J2000001 ] || fail "the board holds $(device_serial 0)"
[ "$(sql "SELECT state || ' ' || station FROM kalvane.devices WHERE serial = 'J2000001'")" = "programmed wine-1" ] ||
  fail "the record: $(sql "SELECT * FROM kalvane.devices")"
bench detach "$FTDI_BENCH" 0 >/dev/null

begin "a password in the settings is refused, nothing programmed"
settings_text "$connection user=line_wine password=line-pw" >"$app/kalvane.ini"
bench attach "$FTDI_BENCH" --type FT232R --location 0x1002 >/dev/null
station program -I kalvane.ini
expect_status 2
expect_said "E_DATABASE_SETTINGS"
if grep -qF "line-pw" "$work/out.txt"; then fail "the password was shown"; fi
settings_text "$connection user=line_wine" >"$app/kalvane.ini"

begin "without libpq.dll beside it, the station names the library and programs nothing"
mkdir -p "$work/no-libpq"
cp "$app/kalvane-station.exe" "$app/ftd2xx.dll" "$app/kalvane.ini" "$work/no-libpq/"
status=0
(cd "$work/no-libpq" && run_wine kalvane-station.exe program -I kalvane.ini) >"$work/out" 2>"$work/err" || status=$?
cat "$work/out" "$work/err" | tr -d '\r' >"$work/out.txt"
expect_status 9
expect_said "E_DATABASE_UNREACHABLE"
expect_said "libpq.dll"

begin "a wrong CA is refused, nothing programmed"
cp "$KALVANE_TEST_PG_OTHER_CA" "$appdata/postgresql/root.crt"
station program -I kalvane.ini
expect_status 9
expect_said "E_DATABASE_UNREACHABLE"
expect_said "certificate verify failed"
cp "$KALVANE_TEST_PG_CA" "$appdata/postgresql/root.crt"

begin "the server stopped: nothing programmed; started again: the next serial"
"$pg_server" stop
station program -I kalvane.ini
expect_status 9
expect_said "E_DATABASE_UNREACHABLE"
[ "$(device_serial 0)" != J2000002 ] || fail "a board was programmed without the database"
"$pg_server" start
station program -I kalvane.ini
expect_status 0
[ "$(device_serial 0)" = J2000002 ] || fail "the board holds $(device_serial 0), not J2000002"
bench detach "$FTDI_BENCH" 0 >/dev/null

begin "kalvane.exe programs a board with the series' next serial"
start_xvfb
window_line="$work/window"
mkdir -p "$window_line"
cp "$build/bin/kalvane.exe" "$build"/bin/libpq.dll "$build"/bin/libssl-3-x64.dll "$build"/bin/libcrypto-3-x64.dll \
  "$build/bench/ftd2xx.dll" "$window_line/"
settings_text "$connection user=line_wine" | sed 's/^Station=wine-1/Station=wine-window/' >"$window_line/kalvane.ini"
settings="$window_line/kalvane.ini"
bench attach "$FTDI_BENCH" --type FT232R --location 0x1003 >/dev/null || fail "ftdi-bench attach failed"
launch_program "$window_line" LC_ALL=cs_CZ.UTF-8 "$wine64" kalvane.exe -I kalvane.ini
picture "$window" kalvane-win32-database.png || fail "cannot take the window's picture"
click_save_info
acknowledge_box "Information"
programmed_by_window() { [ "$(device_serial 0)" = J2000003 ]; }
wait_until "J2000003 on the board" programmed_by_window
recorded_by_window() {
  [ "$(sql "SELECT state || ' ' || station FROM kalvane.devices WHERE serial = 'J2000003'")" = "programmed wine-window" ]
}
wait_until "J2000003 recorded as programmed by the window" recorded_by_window
picture "$window" kalvane-win32-database-programmed.png || fail "cannot take the window's picture"
close_program
bench detach "$FTDI_BENCH" 0 >/dev/null

# A figure, not a check: the wall time of one kalvane-station.exe program
# under Wine (Wine's process start included) with the database over TLS,
# beside the same with the file counter.
begin "the time of a station's click under Wine, database beside file counter"
mkdir -p "$work/file-line"
cp "$app/kalvane-station.exe" "$app/ftd2xx.dll" "$work/file-line/"
printf '[Serial]\r\nPrefix=K7\r\nSN=K7000001\r\nLogFile=production.log\r\n[USB]\r\nDescription=Widget\r\n' \
  >"$work/file-line/kalvane.ini"
runs=${KALVANE_CLICK_RUNS:-10}
# A new board for each run, each line at locations of its own.
for board in $(seq $((2 * runs))); do
  bench attach "$FTDI_BENCH" --type FT232R --location "$(printf '0x%x' $((0x4000 + board)))" >/dev/null ||
    fail "ftdi-bench attach failed"
done
times=()
for line in "$app" "$work/file-line"; do
  first=$((${#times[@]} * runs))
  started=$(date +%s%N)
  for board in $(seq "$runs"); do
    (cd "$line" && run_wine kalvane-station.exe program -I kalvane.ini \
      --location "$(printf '0x%x' $((0x4000 + first + board)))") >/dev/null 2>&1 || fail "a timed run in $line failed"
  done
  times+=("$((($(date +%s%N) - started) / runs / 1000000))")
done
say "kalvane-station.exe program under Wine: ${times[0]} ms a board with the database (TLS, SCRAM), ${times[1]} ms with the file counter (mean of $runs)"

begin "no serial twice, one record each"
programmed=$((3 + runs))
[ "$(sql "SELECT count(*) || ' ' || count(DISTINCT serial) FROM kalvane.devices WHERE state = 'programmed'")" = "$programmed $programmed" ] ||
  fail "the records: $(sql "SELECT serial, state FROM kalvane.devices")"
[ "$(sql "SELECT next_number FROM kalvane.series WHERE name = 'J2'")" = $((programmed + 1)) ] ||
  fail "the series: $(sql "SELECT * FROM kalvane.series")"
# A Linux station (KALVANE_LINUX_BUILD: the Linux build, which scripts/test
# names) and this Windows station program 100 boards each on the series at
# the same time, each on a bench of its own.
if [ -z "${KALVANE_LINUX_BUILD:-}" ]; then
  say "no KALVANE_LINUX_BUILD: the Linux and Windows pair is left out"
  say "passed"
  exit 0
fi
begin "a Linux and a Windows station on one series, 100 boards each"
boards=${KALVANE_MIXED_BOARDS:-100}
before_pair=$(sql "SELECT max(serial) FROM kalvane.devices")
linux_bench="$KALVANE_LINUX_BUILD/bench/ftdi-bench"
sql "CREATE ROLE line_linux LOGIN PASSWORD 'linux-pw' IN ROLE kalvane_station" postgres
mkdir -p "$work/linux"
printf '127.0.0.1:%s:*:line_linux:linux-pw\n' "$PGPORT" >"$work/linux/pgpass"
chmod 0600 "$work/linux/pgpass"
{
  printf '[Serial]\nPrefix=J2\nSN=J2000001\nLogFile=production.log\n[USB]\nDescription=Widget\n'
  printf '[Database]\nConnection=%s user=line_linux sslrootcert=%s passfile=%s\nStation=linux-1\n' \
    "$connection" "$KALVANE_TEST_PG_CA" "$work/linux/pgpass"
} >"$work/linux/kalvane.ini"
"$linux_bench" init "$work/linux/bench" >/dev/null
bench init "$work/wine-bench" >/dev/null || fail "ftdi-bench init failed"
for board in $(seq "$boards"); do
  location=$(printf '0x%x' $((0x3000 + board)))
  "$linux_bench" attach "$work/linux/bench" --type FT232R --location "$location" >/dev/null
  bench attach "$work/wine-bench" --type FT232R --location "$location" >/dev/null || fail "ftdi-bench attach failed"
done
(
  cd "$work/linux"
  for board in $(seq "$boards"); do
    FTDI_BENCH="$work/linux/bench" LD_LIBRARY_PATH="$KALVANE_LINUX_BUILD/bench" \
      "$KALVANE_LINUX_BUILD/bin/kalvane-station" program -I kalvane.ini --location "$(printf '0x%x' $((0x3000 + board)))" \
      >>"$work/linux.out" 2>&1 || echo "board $board: exit $?" >>"$work/linux.failed"
  done
) &
linux_loop=$!
(
  cd "$app"
  for board in $(seq "$boards"); do
    FTDI_BENCH="$work/wine-bench" run_wine kalvane-station.exe program -I kalvane.ini \
      --location "$(printf '0x%x' $((0x3000 + board)))" >>"$work/wine.out" 2>&1 ||
      echo "board $board: exit $?" >>"$work/wine.failed"
  done
)
wait "$linux_loop"
for side in linux wine; do
  [ ! -s "$work/$side.failed" ] || fail "the $side station failed: $(cat "$work/$side.failed"); $(tail -n 20 "$work/$side.out")"
done
"$linux_bench" history "$work/linux/bench" | cut -d' ' -f2 >"$work/serials"
bench history "$work/wine-bench" | tr -d '\r' | cut -d' ' -f2 >>"$work/serials"
[ "$(wc -l <"$work/serials")" -eq $((2 * boards)) ] || fail "$(wc -l <"$work/serials") boards programmed, not $((2 * boards))"
twice=$(sort "$work/serials" | uniq -d)
[ -z "$twice" ] || fail "serials programmed twice: $twice"
sql "SELECT serial FROM kalvane.devices WHERE state = 'programmed' AND serial > '$before_pair' ORDER BY serial" \
  >"$work/recorded"
sort "$work/serials" | cmp -s - "$work/recorded" ||
  fail "the boards and the programmed rows differ: $(sort "$work/serials" | diff - "$work/recorded" | head -n 10)"
[ "$(sql "SELECT count(*) FROM kalvane.devices WHERE state <> 'programmed'")" = 0 ] ||
  fail "rows not programmed: $(sql "SELECT serial, state, station FROM kalvane.devices WHERE state <> 'programmed'")"
say "passed"
