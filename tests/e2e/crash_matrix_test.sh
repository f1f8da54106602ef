#!/usr/bin/env bash
# Crash and fault matrix of the installed program on Xvfb: no serial number
# may end up on two devices, whatever step a kill -9 hits and whatever fault
# the line has.
#
# Each row uses a fresh line folder (settings file, production log, bench)
# and the installed kalvane and bench. The line programs its devices one at
# a time (attach, "SaveInfo()", box, detach). In each row one device meets
# the row's step or fault; the program is killed with SIGKILL there (at a
# bench stall of that entry point, at a system call of the settings store
# that strace holds, or while a box is up), started again, and programs the
# following devices. Then:
#   - no serial number is on two devices (the bench's history of every
#     serial ever programmed into each device);
#   - every programmed device has its log line, except a device killed
#     between its write and the moment the program hears of it, or one
#     whose line the full disk refused with an error box (the row names its
#     bench id in `unlogged_ok`, with the reason; ids count from 1 in the
#     order of attaching);
#   - the settings file is whole: every line but SN as it was, SN once, and
#     SN names no serial that a device carries;
# and the row's own expectation holds. The installed kalvane-station, the
# jig's front over the same form, has rows of its own: killed at each step,
# and a loop of it beside the window on one settings file and log.
#
# The rows "with the database" give the line a [Database] section: the
# counter and the record are a series in PostgreSQL, on a throw-away server
# that tests/db/pg_server.sh starts once for the whole matrix (the script
# runs itself again under it), each row on a database of its own made by
# `kalvane-station db init`. The window and kalvane-station are killed at
# each step of a click there; after each row, besides the checks above, the
# settings file is byte for byte as the row began (SN is not the line's
# counter any more), and the record matches the bench: every serial on a
# device has one row, `programmed`, except the device killed between its
# write and the record, whose row stays `reserved` (nothing tells the
# program afterwards that the write was done; the row's station and time
# name it); a `programmed` row only for a serial on a device; `reserved`
# rows only for serials on no device (gaps), as many as the row expects; no
# `failed` row, no spool left, and the series past every serial it has.
# Without PostgreSQL's server programs these rows are listed as skipped.
# The matrix is printed at the end.
#
# usage: crash_matrix_test.sh --build DIR --bin-dir REL --bench-dir REL
#          --close-window PROGRAM --chipid-lacking-name FILE --artifacts DIR
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=x11_driver.sh
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/x11_driver.sh"

# The server programs as pg_server.sh finds them; the matrix runs again
# under a server of its own when they are there.
pg_server="$(cd "$(dirname "${BASH_SOURCE[0]}")/../db" && pwd)/pg_server.sh"
pg_bindir=${KALVANE_PG_BINDIR:-}
if [ -z "$pg_bindir" ]; then
  pg_bindir=$(find /usr/lib/postgresql -maxdepth 3 -path '*/bin/initdb' 2>/dev/null | sort -V | tail -n 1)
  pg_bindir=${pg_bindir%/initdb}
fi
if [ -z "${KALVANE_TEST_PG_DIR:-}" ] && [ -x "$pg_bindir/pg_ctl" ] && [ -x "$pg_bindir/psql" ]; then
  exec env KALVANE_PG_BINDIR="$pg_bindir" bash "$pg_server" run bash "${BASH_SOURCE[0]}" "$@"
fi

while [ $# -gt 0 ]; do
  case "$1" in
    --bench-dir) bench_rel=$2 ;;
    --chipid-lacking-name) chipid_lacking_name=$2 ;;
    *) take_common_argument "$1" "$2" || { echo "crash_matrix_test: unknown argument $1" >&2; exit 2; } ;;
  esac
  shift 2
done

readonly wait_seconds=15 operator_uid=1234 line_group=5000 owner_uid=4321
work=""
line=""
row=""
matrix=()
failures=0

say() { printf 'matrix: %s\n' "$*"; }

# Ends the whole test: set-up failed.
fatal() {
  printf 'matrix: FAILED: %s\n' "$*" >&2
  exit 1
}

# Ends the current row as failed (a subshell runs each row, so the program
# of the row is stopped here); before the first row, the whole test.
fail() {
  [ -n "$row" ] || fatal "$@"
  end_program
  printf 'matrix: row "%s" FAILED: %s\n' "$row" "$*" >&2
  show_program_stderr
  exit 1
}
on_exit end_session

require_tools Xvfb xdotool timeout

work=$(mktemp -d "${TMPDIR:-/tmp}/kalvane-matrix.XXXXXX")
chmod 0755 "$work"
mkdir -p "$artifacts"
prefix="$work/prefix"
install_build "$prefix" kalvane
install_build "$prefix" bench
bench_tool="$prefix/$bench_rel/ftdi-bench"
kalvane="$prefix/$bin_rel/kalvane"
station="$prefix/$bin_rel/kalvane-station"
[ -x "$station" ] || fatal "kalvane-station is not installed beside kalvane ($station)"
start_xvfb

# ---- One line ------------------------------------------------------------------------

# new_line SN [OPTIONS]: a fresh line folder with its settings file (and a
# copy of it as the row starts, expected_settings), log and an empty bench.
new_line() {
  line="$work/rows/$1"
  mkdir -p "$line"
  chmod 0755 "$work/rows"
  app_dir=$line
  settings="$line/kalvane.ini"
  log="$line/production.log"
  printf '[Serial]\nPrefix=J2\nSN=%s\nLogFile=production.log\n[USB]\nDescription=Matrix\nMaxPower=100\nSpecialOptions=%s\n' \
    "$2" "${3:-}" >"$settings"
  expected_settings="$line/expected.ini"
  cp "$settings" "$expected_settings"
  export FTDI_BENCH="$line/bench"
  "$bench_tool" init "$FTDI_BENCH" || fail "ftdi-bench init failed"
  run_as=()
  unlogged_ok=""
  database=""
}

# psql as the server's superuser on the database $1, the rest its options;
# unaligned rows, no headers.
psql_admin() {
  local name=$1
  shift
  PGOPTIONS='-c client_min_messages=warning' \
    "$pg_bindir/psql" -X -q -A -t -v ON_ERROR_STOP=1 -h "$PGHOST" -p "$PGPORT" -U postgres -d "$name" "$@"
}
db_query() { psql_admin "$database" -c "$1" || fail "psql failed: $1"; }

# new_db_line NAME: a fresh line (new_line, SN=J2000001) whose settings file
# has a [Database] section on a database of its own: the schema and the
# series J2 at the file's SN made by `kalvane-station db init` as the
# superuser, and the station's login line_station in the station role.
new_db_line() {
  new_line "$1" J2000001
  local name=${1//[^a-zA-Z0-9]/_}
  database="kalvane_matrix_${name,,}"
  psql_admin postgres -c "CREATE DATABASE $database" || fail "cannot create the database $database"
  printf '[Database]\nConnection=host=%s port=%s dbname=%s user=line_station\nStation=matrix\n' \
    "$PGHOST" "$PGPORT" "$database" >>"$settings"
  cp "$settings" "$expected_settings"
  run_station db init --connection "host=$PGHOST port=$PGPORT dbname=$database user=postgres" ||
    fail "kalvane-station db init exited with $?"
  db_query "DO \$\$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'line_station') THEN
            CREATE ROLE line_station LOGIN; END IF; END \$\$; GRANT kalvane_station TO line_station" >/dev/null
  [ "$(db_query "SELECT prefix || next_number FROM kalvane.series WHERE name = 'J2'")" = J21 ] ||
    fail "db init did not make the series J2 at 1"
  expected_gaps=0
}

# The installed ftdi-bench; when the program runs as the operator, the bench
# stays open to it.
bench() {
  "$bench_tool" "$@" || return 1
  [ ${#run_as[@]} -eq 0 ] || chmod -R a+rwX "$FTDI_BENCH"
}

# Starts the installed program in the line folder (as `run_as` says), with
# the bench folder on LD_LIBRARY_PATH, and waits for its window.
start_app() {
  if [ ${#run_as[@]} -gt 0 ]; then
    mkdir -p "$line/runtime"
    chown "$operator_uid" "$line/runtime"
  fi
  launch_program "$line" LD_LIBRARY_PATH="$prefix/$bench_rel" "${run_as[@]}" "$kalvane" -I kalvane.ini
}

# Kills the program with SIGKILL, as a crash or a pulled plug does.
kill_app() {
  kill -KILL "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
}

# Attaches the line's next device (the only one on the bench).
attach_device() {
  bench attach "$FTDI_BENCH" >/dev/null || fail "ftdi-bench attach failed"
}
detach_device() { bench detach "$FTDI_BENCH" 0 || fail "ftdi-bench detach failed"; }

# Programs the next device as the operator does.
program_next_device() {
  attach_device
  click_save_info
  acknowledge_box "Information"
  detach_device
}

# Clicks "SaveInfo()" on a new device whose entry point $1 stalls, and kills
# the program once the call blocks.
kill_at_entry_point() {
  attach_device
  click_save_info_stalled_at "$1"
  kill_app
  detach_device
}

# Clicks "SaveInfo()" with the attached device's entry point $1 stalled,
# and waits until the call blocks.
click_save_info_stalled_at() {
  bench stall "$FTDI_BENCH" 0 "$1" || fail "ftdi-bench stall failed"
  rm -f "$FTDI_BENCH/stalled"
  click_save_info
  # shellcheck disable=SC2317  # called by wait_until
  stalled() { [ -s "$FTDI_BENCH/stalled" ]; }
  wait_until "the stall in $1" stalled
}

# ---- The checks after each row --------------------------------------------------------

# The bench's history, "DEVICE SERIAL " per programming on one line, is $1.
history_is() {
  local history
  history=$("$bench_tool" history "$FTDI_BENCH" | tr '\n' ' ')
  [ "$history" = "$1" ] || fail "history: $history, not $1"
}

# The settings file holds SN once and every other line as the row began.
check_settings_beyond_serial() {
  [ "$(grep -c '^SN=' "$settings")" -eq 1 ] || fail "the settings file holds SN $(grep -c '^SN=' "$settings") times"
  diff <(grep -v '^SN=' "$settings") <(grep -v '^SN=' "$expected_settings") >/dev/null ||
    fail "the settings file changed beyond SN: $(cat "$settings")"
}

check_line() {
  local history
  history=$("$bench_tool" history "$FTDI_BENCH") || fail "ftdi-bench history failed"
  local duplicated
  duplicated=$(awk '{ if (!($2 in first)) first[$2] = $1; else if (first[$2] != $1) print $2 }' <<<"$history" | sort -u)
  [ -z "$duplicated" ] || fail "serial on two devices: $duplicated (history: $(tr '\n' ' ' <<<"$history"))"
  local reserialed
  reserialed=$(awk '{ if (($1 in first) && first[$1] != $2) print $1; else first[$1] = $2 }' <<<"$history" | sort -u)
  [ -z "$reserialed" ] || fail "a device with two serials: $reserialed (history: $(tr '\n' ' ' <<<"$history"))"

  local id serial unlogged=""
  while read -r id serial; do
    [ -n "$id" ] || continue
    [[ " $unlogged_ok " == *" $id "* ]] && continue
    grep -q "^$serial"$'\t' "$log" 2>/dev/null || unlogged+=" $serial"
  done <<<"$history"
  [ -z "$unlogged" ] || fail "programmed without a log line:$unlogged"

  if [ -n "$database" ]; then
    cmp -s "$settings" "$expected_settings" || fail "the settings file changed: $(cat "$settings")"
    check_record "$history"
  else
    check_settings_beyond_serial
    stored=$(settings_serial)
    ! awk '{print $2}' <<<"$history" | grep -qxF "$stored" || fail "SN=$stored is already on a device"
    standing="SN=$stored"
  fi
  compgen -G "$line/.kalvane.ini.*.tmp" >/dev/null && fail "a temporary settings file is left"
  serials=$(awk '{print $2}' <<<"$history" | tr '\n' ' ')
  logged=$(grep -c . "$log" 2>/dev/null || true)
  return 0
}

# The record of a line on the database against the bench's history $1 (the
# header says what holds); sets standing for the matrix.
check_record() {
  local rows id serial state want problems="" gaps=0
  rows=$(db_query "SELECT serial || ' ' || state FROM kalvane.devices ORDER BY serial")
  while read -r id serial; do
    [ -n "$id" ] || continue
    state=$(awk -v serial="$serial" '$1 == serial { print $2 }' <<<"$rows")
    want=programmed
    [[ " $unlogged_ok " != *" $id "* ]] || want=reserved
    [ "$state" = "$want" ] || problems+=" device $id $serial: ${state:-no row}, not $want;"
  done <<<"$1"
  while read -r serial state; do
    [ -n "$serial" ] || continue
    awk '{ print $2 }' <<<"$1" | grep -qxF "$serial" && continue
    case $state in
      reserved) gaps=$((gaps + 1)) ;;
      *) problems+=" $serial: $state, on no device;" ;;
    esac
  done <<<"$rows"
  local all
  all=$(tr '\n' ' ' <<<"$rows")
  [ -z "$problems" ] || fail "the record does not match the devices:$problems (rows: $all)"
  [ "$gaps" -eq "$expected_gaps" ] || fail "$gaps reserved rows on no device, not $expected_gaps (rows: $all)"
  [ ! -e "$settings.spool" ] || fail "a spool is left: $(cat "$settings.spool")"
  [ "$(db_query "SELECT next_number > (SELECT coalesce(max(substr(serial, 3)::bigint), 0) FROM kalvane.devices)
                 FROM kalvane.series WHERE name = 'J2'")" = t ] || fail "the series is not past its serials"
  standing="series J2 at $(db_query "SELECT next_number FROM kalvane.series WHERE name = 'J2'"), $gaps gap(s)"
}

# run_row NAME FUNCTION: runs one row in a subshell and records its outcome.
run_row() {
  row=$1
  say "$row"
  local outcome
  if outcome=$(
    set -e
    "$2"
    check_line
    printf 'ok: %s; log lines %s; %s' "${serials:-none}" "$logged" "$standing"
  ); then
    matrix+=("$row|${outcome##*$'\n'}")
  else
    matrix+=("$row|FAILED")
    failures=$((failures + 1))
  fi
  end_program
}

# ---- The rows ---------------------------------------------------------------------------

# Kill at a step of "SaveInfo()": program one device, kill at the step on the
# second, restart and program two more.
kill_at_step() {
  local entry_point=$1 options=${2:-}
  new_line "kill-$entry_point" J2000001 "$options"
  [ -z "$options" ] || cp "$prefix/$bench_rel/libftchipid.so" "$line/libftchipid.so"
  programs_around_a_kill_at "$entry_point"
}
programs_around_a_kill_at() {
  start_app
  program_next_device
  kill_at_entry_point "$1"
  start_app
  program_next_device
  program_next_device
  close_program
}
row_open() { kill_at_step FT_Open; }
row_program() { kill_at_step FT_EE_Program; }
row_user_area() { kill_at_step FT_EE_UASize; }
row_chip_id() { kill_at_step FT_GetDeviceInfo STORECHIPID; }
row_close() { kill_at_step FT_Close; }

row_success_box() {
  new_line box-up J2000001
  start_app
  program_next_device
  attach_device
  click_save_info
  wait_for_box "Information"
  kill_app
  detach_device
  start_app
  program_next_device
  close_program
}

row_exhaustion() {
  new_line exhaustion J2999998
  start_app
  program_next_device
  program_next_device
  # The counter has run out: the warning, then the refusal; killed while
  # the refusal is up, and refused again after the restart.
  attach_device
  click_save_info
  acknowledge_box --another-follows "Error"
  wait_for_box "Error"
  kill_app
  start_app
  click_save_info
  acknowledge_box --another-follows "Error"
  acknowledge_box "Error"
  detach_device
  close_program
  "$bench_tool" history "$FTDI_BENCH" | grep -q ' J2100000$' && fail "the cut serial J2100000 was programmed"
  grep -qx 'SN=J21000000' "$settings" || fail "the exhausted counter was not stored uncut: $(grep '^SN=' "$settings")"
}

row_control_character() {
  new_line control-character J2000001
  start_app
  program_next_device
  # ReadInfo() brings a serial with a TAB into the edit box (8 bytes, so
  # nothing is cut).
  attach_device
  bench set-serial "$FTDI_BENCH" 0 $'J200\t050' || fail "ftdi-bench set-serial failed"
  click_read_info
  click_save_info
  wait_for_box "Error"
  kill_app
  detach_device
  start_app
  program_next_device
  program_next_device
  close_program
  "$bench_tool" history "$FTDI_BENCH" | grep -q $'\t' && fail "a serial with a TAB was programmed"
  grep -q $'\t' "$settings" && fail "a serial with a TAB was stored"
  return 0
}

row_shared_group() {
  new_line shared-group J2000001
  chown "$owner_uid:$line_group" "$settings"
  chmod 0664 "$settings"
  chgrp "$line_group" "$line"
  chmod 0775 "$line"
  touch "$log"
  chown "$owner_uid:$line_group" "$log"
  chmod 0664 "$log"
  chmod -R a+rwX "$FTDI_BENCH"
  run_as=(setpriv --reuid="$operator_uid" --regid="$operator_uid" --groups="$line_group")
  start_app
  program_next_device
  kill_at_entry_point FT_EE_UASize
  start_app
  program_next_device
  close_program
  [ "$(stat -c %g:%a "$settings")" = "$line_group:664" ] ||
    fail "the settings file lost its group or mode: $(stat -c %u:%g:%a "$settings")"
}

# stall_system_call CALL enter|exit: has strace stall the program's next
# system call CALL at its entry (nothing of it done) or at its exit (done,
# not yet returned) until the program is killed; stalled_in_system_call
# then tells when it stands there.
stall_system_call() {
  command -v strace >/dev/null || fail "strace is not installed (scripts/install-deps installs it)"
  trace="$line/strace.out" trace_errors="$line/strace.stderr" stall_at=$2
  rm -f "$trace" "$trace_errors"
  strace -p "$app_pid" -o "$trace" -e trace="$1" -e signal=none \
    -e inject="$1:delay_$2=60000000:when=1" 2>"$trace_errors" &
  tracer_pid=$!
  # shellcheck disable=SC2317  # called by wait_until
  attached() {
    grep -q ' attached$' "$trace_errors" && return 0
    kill -0 "$tracer_pid" 2>/dev/null || fail "strace could not attach: $(cat "$trace_errors")"
    return 1
  }
  wait_until "strace to attach" attached
}
# strace prints the call when it enters it, and "(DELAYED)" after its result.
stalled_in_system_call() {
  if [ "$stall_at" = exit ]; then grep -q '(DELAYED)$' "$trace"; else [ -s "$trace" ]; fi
}

# Clicks "SaveInfo()" on a new device and kills the program once its
# system call $1 stalls at $2 (stall_system_call) in the click's settings
# store; the settings file must then hold SN $3, whole, and every other line
# as it was.
kill_in_settings_store() {
  stall_system_call "$1" "$2"
  attach_device
  click_save_info
  wait_until "the stall in $1 at its $2" stalled_in_system_call
  # The program's end goes to strace first, which would report it only
  # after its delay: strace is ended before the program is waited for.
  kill -KILL "$app_pid"
  end_process "$tracer_pid"
  kill_app
  detach_device
  check_settings_beyond_serial
  grep -qxE "SN=$3 *" "$settings" || fail "killed in $1 at its $2: SN is not $3 but \"$(grep '^SN=' "$settings")\""
}

# The operator may not create files in the line's folder, so the counter is
# stored in place in the settings file (padded to a fixed field, written
# and flushed alone). SIGKILL at three moments of the store of the click's
# reservation: before and after the write of the first store (the one that
# pads the field and moves the bytes after it), and in the flush of a
# padded field's write. Each kill leaves the old or the new counter and
# every other line as it was, with the device untouched; a restart programs
# the next device from what the file holds. The file stays the same file.
row_settings_store_kills() {
  new_line settings-store-kills J2000001
  chmod 0666 "$settings"
  touch "$log"
  chmod 0666 "$log"
  chmod -R a+rwX "$FTDI_BENCH"
  chmod 0555 "$line"
  run_as=(setpriv --reuid="$operator_uid" --regid="$operator_uid" --clear-groups)
  local inode
  inode=$(stat -c %i "$settings")
  start_app
  kill_in_settings_store pwrite64 enter J2000001
  start_app
  kill_in_settings_store pwrite64 exit J2000002
  start_app
  program_next_device
  kill_in_settings_store fsync enter J2000004
  start_app
  program_next_device
  close_program
  [ "$(stat -c %i "$settings")" = "$inode" ] || fail "the settings file was replaced, not stored in place"
  "$bench_tool" history "$FTDI_BENCH" | tr '\n' ' ' | grep -qx '3 J2000002 5 J2000004 ' ||
    fail "not the devices 3 and 5 programmed J2000002 and J2000004: $("$bench_tool" history "$FTDI_BENCH" | tr '\n' ' ')"
}

row_chip_id_library_lacking_a_name() {
  new_line chip-id-lacking-a-name J2000001 STORECHIPID
  cp "$chipid_lacking_name" "$line/libftchipid.so"
  start_app
  program_next_device
  kill_at_entry_point FT_Close
  start_app
  program_next_device
  close_program
  grep -q $'\t00000000\r$' "$log" || fail "the log does not record the chip ID as unread"
}

row_fifo_log() {
  new_line fifo-log J2000001
  mkfifo "$log"
  start_app
  attach_device
  click_save_info
  # The open does not block: the log error comes up, and the kill hits it.
  wait_for_box "Error"
  kill_app
  detach_device
  rm "$log"
  start_app
  program_next_device
  program_next_device
  close_program
}

# Killed after the bench wrote the device and before FT_EE_Program returned:
# the one moment a programmed device can lack its line (the program never
# heard that the write succeeded). Its serial stays reserved all the same.
row_written() {
  kill_at_step FT_EE_Program:written
  unlogged_ok=2
  "$bench_tool" history "$FTDI_BENCH" | grep -qx '2 J2000002' || fail "device 2 was not written at the kill"
}

# Two windows on one settings file: A programs two devices while B sits
# with the counter it read at start; B's click is refused and reloads, then
# programs the next serial; A's close leaves B's counter in the file.
row_two_windows() {
  new_line two-windows J2000001
  start_app
  local window_a=$window pid_a=$app_pid
  other_windows=$window_a
  start_app
  local window_b=$window pid_b=$app_pid
  # Side by side: without a window manager both would stand at the origin.
  xdo windowmove --sync "$window_b" 420 0 || fail "cannot move window B"
  window=$window_a app_pid=$pid_a other_windows=$window_b
  program_next_device
  program_next_device
  window=$window_b app_pid=$pid_b other_windows=$window_a
  attach_device
  click_save_info
  acknowledge_box "Error"
  click_save_info
  acknowledge_box "Information"
  detach_device
  window=$window_a app_pid=$pid_a other_windows=$window_b
  "$close_window" "$window" || fail "cannot close window A"
  app_pid=""  # A ends once its box is acknowledged: no wait may take that for a failure
  acknowledge_box "Error"
  local deadline=$((SECONDS + wait_seconds))
  while kill -0 "$pid_a" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || fail "window A did not end after its box"
    sleep 0.05
  done
  wait "$pid_a" || fail "window A ended with a failure"
  window=$window_b app_pid=$pid_b other_windows=""
  close_program
  settings_serial_is J2000004 || fail "SN=$(settings_serial) after both windows closed"
}
program_ended() { ! kill -0 "$app_pid" 2>/dev/null; }

# A run under NOSERIALNUMBER leaves SN as it was: with the option removed the
# series goes on where it stood instead of starting again at J2000000.
row_no_serial_number_run() {
  new_line no-serial-number J2000001 NOSERIALNUMBER
  start_app
  program_next_device
  close_program
  unlogged_ok=1  # logged without a serial; the bench made one up for it
  grep -q $'^\t' "$log" || fail "the device without a serial has no log line"
  settings_serial_is J2000001 || fail "NOSERIALNUMBER changed SN to $(settings_serial)"
  sed -i 's/^SpecialOptions=.*/SpecialOptions=/' "$settings" "$expected_settings"
  start_app
  program_next_device
  program_next_device
  close_program
  "$bench_tool" history "$FTDI_BENCH" | grep -q ' J2000000$' && fail "the series started again at J2000000"
  return 0
}

# A write that fails uses up its serial: neither the next click nor a
# restart gives it to another device (a real chip may keep part of it).
row_failed_write() {
  new_line failed-write J2000001
  start_app
  program_next_device
  attach_device
  bench fault "$FTDI_BENCH" 0 FT_EE_Program 12 --once ||  # FT_EEPROM_WRITE_FAILED
    fail "ftdi-bench fault failed"
  click_save_info
  acknowledge_box "Error"
  detach_device
  close_program
  start_app
  program_next_device
  close_program
  "$bench_tool" history "$FTDI_BENCH" | grep -q ' J2000002$' && fail "the failed serial J2000002 was given out"
  return 0
}

# An extra Enter after the box: the device just programmed keeps its serial.
row_extra_enter() {
  new_line extra-enter J2000001
  start_app
  attach_device
  click_save_info
  acknowledge_box "Information"
  press_return "$window" "the main window"
  acknowledge_box "Error"
  detach_device
  program_next_device
  close_program
  [ "$("$bench_tool" history "$FTDI_BENCH" | grep -c '^1 ')" -eq 1 ] || fail "device 1 was programmed twice"
}

# A log that cannot be opened (here a folder at its path) refuses the click
# before anything is written.
row_log_refused() {
  new_line log-refused J2000001
  start_app
  program_next_device
  mv "$log" "$line/kept.log"
  mkdir "$log"
  attach_device
  click_save_info
  acknowledge_box "Error"
  detach_device
  rmdir "$log"
  mv "$line/kept.log" "$log"
  program_next_device
  close_program
  "$bench_tool" history "$FTDI_BENCH" | grep -q '^2 ' && fail "device 2 was programmed without a log"
  settings_serial_is J2000003 || fail "SN=$(settings_serial)"
}

# Starts the program as start_app does, with every file it writes limited
# to $1 bytes and SIGXFSZ ignored: a write past the limit comes back short,
# as on a full disk, instead of killing the program.
start_app_with_file_size_limit() {
  command -v prlimit >/dev/null || fail "prlimit is not installed (util-linux)"
  launch_program "$line" LD_LIBRARY_PATH="$prefix/$bench_rel" prlimit --fsize="$1" -- \
    bash -c 'trap "" XFSZ && exec "$@"' ignore-sigxfsz "$kalvane" -I kalvane.ini
}

# The disk is full (a file size limit): a click is refused before anything
# is written, for want of room for its line. The disk fills after the room
# was checked, while a programmed device's line is written (the limit
# lowered while the device is programmed, taking half of the line): the
# device keeps its serial and the counter moves past it; its line cannot be
# had, so the operator gets the error box and no "Programování OK", the
# next board is refused until that line is written, and the close shows the
# line for the log by hand. No torn line is left in the log.
row_short_log_write() {
  new_line short-log-write J2000001
  # A log from earlier shifts, longer than any other file the program
  # writes, so that the limit bites on the log alone.
  local shift_line=$'J1000000\t12/01/26 06:00:00\r\n' earlier=200 n
  for ((n = 0; n < earlier; n++)); do printf '%s' "$shift_line"; done >"$log"
  start_app
  program_next_device
  close_program
  local size line_length
  size=$(stat -c %s "$log")
  line_length=$((size - earlier * ${#shift_line}))
  start_app_with_file_size_limit $((size + line_length / 2))
  attach_device
  click_save_info
  acknowledge_box "Error"  # no room for the line: refused
  detach_device
  "$bench_tool" history "$FTDI_BENCH" | grep -q '^2 ' && fail "device 2 was programmed without room for its line"
  close_program
  start_app_with_file_size_limit $((size + 10 * line_length))
  attach_device
  click_save_info_stalled_at FT_EE_Program
  prlimit --pid "$app_pid" --fsize=$((size + line_length / 2)) || fail "prlimit --pid failed"
  rm -f "$FTDI_BENCH/stalled"
  # The log write failed: its box, and no "Programování OK" after it.
  acknowledge_box "Error"
  detach_device
  # Until that line is written, the next board is refused untouched.
  attach_device
  click_save_info
  acknowledge_box "Error"
  detach_device
  "$bench_tool" history "$FTDI_BENCH" | grep -q '^4 ' && fail "device 4 was programmed while a line was missing"
  # The close tries the line once more and, failing, shows it whole.
  request_close
  acknowledge_box "Error"
  wait_program_ended
  [ "$(stat -c %s "$log")" -eq "$size" ] || fail "the short write left $(($(stat -c %s "$log") - size)) bytes in the log"
  start_app
  program_next_device
  close_program
  unlogged_ok=3
  "$bench_tool" history "$FTDI_BENCH" | grep -qx '3 J2000002' || fail "device 3 was not programmed J2000002"
  grep -q '^J2000002' "$log" && fail "the log holds a line of J2000002"
  local whole_line=$'^J[0-9]+\t[0-9]{2}/[0-9]{2}/[0-9]{2}( [0-9]{2}:[0-9]{2}:[0-9]{2})?\r$'
  ! grep -qvE "$whole_line" "$log" || fail "log lines not whole: $(grep -vE "$whole_line" "$log" | od -c | head -n 5)"
  [ -z "$(tail -c 1 "$log")" ] || fail "the log does not end with a line end"
  "$bench_tool" history "$FTDI_BENCH" | grep -qx '5 J2000003' || fail "device 5 was not programmed J2000003"
  settings_serial_is J2000004 || fail "SN=$(settings_serial)"
}

# The settings file goes away between two clicks (a share unmounted, an
# editor's save): the click is refused, no new settings file or series is
# made, and once the file is back the series goes on.
row_vanished_settings() {
  new_line vanished-settings J2000001
  start_app
  program_next_device
  mv "$settings" "$line/kept.ini"
  attach_device
  click_save_info
  acknowledge_box "Error"
  [ ! -e "$settings" ] || fail "a settings file was made anew: $(cat "$settings")"
  "$bench_tool" history "$FTDI_BENCH" | grep -q '^2 ' && fail "device 2 was programmed without its settings"
  mv "$line/kept.ini" "$settings"
  click_save_info
  acknowledge_box "Information"
  detach_device
  close_program
  "$bench_tool" history "$FTDI_BENCH" | grep -qx '2 J2000002' || fail "device 2 was not programmed J2000002"
}

# One board, one serial, in the window: a second click on the board just
# programmed is refused; "ReadInfo()" makes it a rework, which gives the
# board its own serial again and leaves the counter where it was.
row_board_clicked_again() {
  new_line board-again J2000001
  start_app
  attach_device
  click_save_info
  acknowledge_box "Information"
  click_save_info
  acknowledge_box "Error"
  click_read_info
  acknowledge_box "Warning"
  click_save_info
  acknowledge_box "Information"
  detach_device
  program_next_device
  close_program
  history_is "1 J2000001 1 J2000001 2 J2000002 "
  settings_serial_is J2000003 || fail "SN=$(settings_serial)"
}

# The settings file cannot be read at the reload after a click (a folder
# stands at its path for a moment): no defaults are taken; nothing is
# programmed until it can be read again.
row_unreadable_settings() {
  new_line unreadable-settings J2000001
  start_app
  attach_device
  click_save_info
  wait_for_box "Information"
  mv "$settings" "$line/kept.ini"
  mkdir "$settings"
  acknowledge_box --another-follows "Information"
  acknowledge_box "Error"  # the reload could not read the file
  detach_device
  attach_device
  click_save_info
  acknowledge_box "Error"
  rmdir "$settings"
  mv "$line/kept.ini" "$settings"
  click_save_info
  acknowledge_box "Information"
  detach_device
  close_program
  "$bench_tool" history "$FTDI_BENCH" | grep -qx '2 J2000002' || fail "device 2 was not programmed J2000002"
}

# ---- kalvane-station, the jig's front ------------------------------------------------------

# Runs kalvane-station with its arguments in the line folder, with the bench
# folder on LD_LIBRARY_PATH; output goes to the row's kalvane.stdout and
# .stderr.
run_station() {
  (cd "$line" && exec env LD_LIBRARY_PATH="$prefix/$bench_rel" "$station" "$@" -I kalvane.ini \
    >>"$app_dir/kalvane.stdout" 2>>"$app_dir/kalvane.stderr")
}

# Programs the next device with one `kalvane-station program`; exit 0 wanted.
station_program_next_device() {
  attach_device
  attached=$((attached + 1))
  run_station program || fail "kalvane-station program exited with $? on device $attached"
  detach_device
}

# Runs `kalvane-station program` on a new device whose entry point $1
# stalls, and kills it with SIGKILL once the call blocks.
station_kill_at_entry_point() {
  attach_device
  attached=$((attached + 1))
  bench stall "$FTDI_BENCH" 0 "$1" || fail "ftdi-bench stall failed"
  rm -f "$FTDI_BENCH/stalled"
  # The subshell execs the station, so that the kill hits the station itself.
  (cd "$line" && exec env LD_LIBRARY_PATH="$prefix/$bench_rel" "$station" program -I kalvane.ini \
    >>"$app_dir/kalvane.stdout" 2>>"$app_dir/kalvane.stderr") &
  app_pid=$!
  # shellcheck disable=SC2317  # called by wait_until
  stalled() { [ -s "$FTDI_BENCH/stalled" ]; }
  wait_until "kalvane-station's stall in $1" stalled
  kill_app
  detach_device
}

# kalvane-station program killed at each step of its one "SaveInfo()" in
# turn, each kill followed by a run that programs the next device. Only the
# device killed after its write may lack its line.
row_station_kills() {
  new_line station-kills J2000001
  station_kills_on_line
}
station_kills_on_line() {
  attached=0
  station_program_next_device
  local entry_point
  for entry_point in FT_Open FT_EE_Program FT_EE_Program:written FT_EE_UASize FT_Close; do
    station_kill_at_entry_point "$entry_point"
    [ "$entry_point" != FT_EE_Program:written ] || unlogged_ok=$attached
    station_program_next_device
  done
  "$bench_tool" history "$FTDI_BENCH" | grep -q "^$unlogged_ok " ||
    fail "device $unlogged_ok was not written at the kill after the write"
}

# ---- With the database ----------------------------------------------------------------------

# db_kill_at_step ENTRY_POINT GAPS HISTORY [UNRECORDED]: the window on a
# line with the database programs a device, is killed at ENTRY_POINT on the
# second, started again, and programs two more; GAPS serials are reserved
# on no device, the bench's history is HISTORY, and the device UNRECORDED
# (killed after its write) keeps a reserved row and no log line.
db_kill_at_step() {
  new_db_line "db-kill-$1"
  expected_gaps=$2 unlogged_ok=${4:-}
  programs_around_a_kill_at "$1"
  history_is "$3"
}
# Before the reservation: no row, the next device takes the serial.
row_db_open() { db_kill_at_step FT_Open 0 "1 J2000001 3 J2000002 4 J2000003 "; }
# Reserved, not programmed: a gap.
row_db_program() { db_kill_at_step FT_EE_Program 1 "1 J2000001 3 J2000003 4 J2000004 "; }
row_db_written() { db_kill_at_step FT_EE_Program:written 0 "1 J2000001 2 J2000002 3 J2000003 4 J2000004 " 2; }
# After the record.
row_db_user_area() { db_kill_at_step FT_EE_UASize 0 "1 J2000001 2 J2000002 3 J2000003 4 J2000004 "; }
row_db_close() { db_kill_at_step FT_Close 0 "1 J2000001 2 J2000002 3 J2000003 4 J2000004 "; }

# kalvane-station on the database, killed at each step in turn (as
# row_station_kills): one gap, at FT_EE_Program.
row_db_station_kills() {
  new_db_line db-station-kills
  expected_gaps=1
  station_kills_on_line
  history_is "1 J2000001 3 J2000002 5 J2000004 6 J2000005 7 J2000006 8 J2000007 9 J2000008 10 J2000009 11 J2000010 "
}

# Two stations on one series and one board: station B waits in FT_Open
# while station A programs the board; B then finds the board carrying a
# serial the series has handed out, checked against the series as it
# stands at B's reservation, and refuses it (exit 4) without using a serial.
row_db_two_stations() {
  new_db_line db-two-stations
  sed -e 's/^Station=matrix/Station=matrix-b/' "$settings" >"$line/b.ini"
  attach_device
  station_settings=b.ini start_station_stalled_at FT_Open
  run_station program || fail "station A: exit $?"
  local status=0
  release_stall_and_wait || status=$?
  [ "$status" -eq 4 ] || fail "station B on the board station A programmed: exit $status, not 4"
  grep -q '^E_BOARD_HAS_SERIAL' "$app_dir/kalvane.stderr" || fail "station B did not say the board has a serial"
  detach_device
  attached=1
  station_program_next_device
  history_is "1 J2000001 2 J2000002 "
}

# The server stopped after the board's write: the record waits in the
# spool (exit 6), and the next run on the server writes it before its own.
row_db_server_stopped() {
  new_db_line db-server-stopped
  attach_device
  attached=1
  start_station_stalled_at FT_EE_Program:written
  bash "$pg_server" stop || fail "the server did not stop"
  local status=0
  release_stall_and_wait || status=$?
  bash "$pg_server" start || fail "the server did not start again"
  [ "$status" -eq 6 ] || fail "exit $status, not 6, for a board whose record is spooled"
  grep -q $'^programmed\tJ2000001\t' "$line/kalvane.ini.spool" || fail "the record is not in the spool"
  detach_device
  station_program_next_device
  history_is "1 J2000001 2 J2000002 "
}

# The server's backend stops answering (SIGSTOP) after the board's write:
# the record goes to the spool within the session's bound, never holding
# the station (nor its settings lock) for good.
row_db_server_hangs() {
  new_db_line db-server-hangs
  attach_device
  attached=1
  start_station_stalled_at FT_EE_Program:written
  local backend
  backend=$(db_query "SELECT pid FROM pg_stat_activity WHERE usename = 'line_station'")
  [ -n "$backend" ] || fail "the station's backend is not found"
  kill -STOP "$backend"
  rm -f "$FTDI_BENCH/stalled"
  local status=0 tenths=0
  # A zombie still answers kill -0: the station runs while ps shows it alive.
  while [[ "$(ps -o stat= -p "$app_pid" 2>/dev/null)" =~ ^[^Z] ]] && [ "$tenths" -lt 900 ]; do
    sleep 0.1
    tenths=$((tenths + 1))
  done
  kill -CONT "$backend"
  [ "$tenths" -lt 600 ] || { kill_app; fail "the station hung $((tenths / 10)) s on a server that stopped answering"; }
  wait "$app_pid" || status=$?
  app_pid=""
  [ "$status" -eq 6 ] || fail "exit $status, not 6, for a board whose record is spooled"
  # The reading after the click connects anew (only the one backend hangs)
  # and may already have replayed the spool.
  grep -q $'^programmed\tJ2000001\t' "$line/kalvane.ini.spool" 2>/dev/null ||
    [ "$(db_query "SELECT state FROM kalvane.devices WHERE serial = 'J2000001'")" = programmed ] ||
    fail "the record is neither in the spool nor in the database"
  detach_device
  station_program_next_device
  history_is "1 J2000001 2 J2000002 "
}

# A spool that cannot be written (its name stands for a file in a missing
# folder) refuses the click before a serial is reserved (exit 4); once it
# can, the series' first serial is programmed.
row_db_spool_unwritable() {
  new_db_line db-spool-unwritable
  ln -s missing/kalvane.ini.spool "$line/kalvane.ini.spool"
  attach_device
  local status=0
  run_station program || status=$?
  [ "$status" -eq 4 ] || fail "exit $status, not 4, with a spool that cannot be written"
  grep -q '^E_SPOOL_OPEN' "$app_dir/kalvane.stderr" || fail "the station did not say the spool cannot be opened"
  [ -z "$("$bench_tool" history "$FTDI_BENCH")" ] || fail "a board was programmed"
  [ "$(db_query "SELECT count(*) FROM kalvane.devices")" = 0 ] || fail "a serial was reserved"
  rm "$line/kalvane.ini.spool"
  detach_device
  attached=0
  station_program_next_device
  history_is "2 J2000001 "
}

# One board, one serial, for a jig with two fixtures: board A, board B,
# then A again is refused (exit 4) until --rework, which gives A its own
# serial; reading B back takes no counter unless asked, and never a lower
# one; the next board gets the next serial.
row_station_board_back() {
  new_line station-board-back J2000001
  bench attach "$FTDI_BENCH" --location 0x21 >/dev/null || fail "ftdi-bench attach failed"
  bench attach "$FTDI_BENCH" --location 0x22 >/dev/null || fail "ftdi-bench attach failed"
  local status
  run_station program --location 0x21 || fail "board A: exit $?"
  run_station program --location 0x22 || fail "board B: exit $?"
  status=0; run_station program --location 0x21 || status=$?
  [ "$status" -eq 4 ] || fail "board A again: exit $status, not 4"
  run_station program --location 0x21 --rework || fail "board A reworked: exit $?"
  run_station read --location 0x22 || fail "read of board B: exit $?"
  status=0; run_station read --location 0x22 --take-counter || status=$?
  [ "$status" -eq 4 ] || fail "read --take-counter of board B: exit $status, not 4"
  bench attach "$FTDI_BENCH" --location 0x23 >/dev/null || fail "ftdi-bench attach failed"
  run_station program --location 0x23 || fail "board C: exit $?"
  history_is "1 J2000001 2 J2000002 1 J2000001 3 J2000003 "
  settings_serial_is J2000004 || fail "SN=$(settings_serial)"
}

# Starts `kalvane-station program` with the arguments given in the
# background (app_pid), its entry point $1 on device index 0 stalled, and
# waits for the stall.
start_station_stalled_at() {
  local entry_point=$1
  shift
  bench stall "$FTDI_BENCH" 0 "$entry_point" || fail "ftdi-bench stall failed"
  start_station_at_its_stall "$@"
}

# Starts `kalvane-station program` with the arguments given in the
# background (app_pid), and waits for the stall already set on the bench.
# station_settings names another settings file of the line than kalvane.ini.
start_station_at_its_stall() {
  rm -f "$FTDI_BENCH/stalled"
  (cd "$line" && exec env LD_LIBRARY_PATH="$prefix/$bench_rel" "$station" program \
    -I "${station_settings:-kalvane.ini}" "$@" \
    >>"$app_dir/kalvane.stdout" 2>>"$app_dir/kalvane.stderr") &
  app_pid=$!
  # shellcheck disable=SC2317  # called by wait_until
  stalled() { [ -s "$FTDI_BENCH/stalled" ]; }
  wait_until "kalvane-station's stall" stalled
}

# Lets the stalled call go on, and gives the program's exit status.
release_stall_and_wait() {
  rm -f "$FTDI_BENCH/stalled"
  local status=0
  wait "$app_pid" || status=$?
  app_pid=""
  return "$status"
}

# TERM (a jig's `timeout`) while the board is being programmed: the program
# finishes the board's record and its report, then ends by the signal.
row_station_term() {
  new_line station-term J2000001
  attach_device
  start_station_stalled_at FT_EE_Program
  kill -TERM "$app_pid"
  sleep 0.5
  kill -0 "$app_pid" 2>/dev/null || fail "TERM ended kalvane-station before the board's record"
  local status=0
  release_stall_and_wait || status=$?
  [ "$status" -eq 143 ] || fail "exit $status, not 143 (TERM, taking effect after the record)"
  grep -q $'^J2000001\t' "$log" || fail "the board programmed under TERM has no log line"
  grep -q '^I_PROGRAMMED' "$app_dir/kalvane.stdout" || fail "the report of the board is missing"
  detach_device
  attached=1
  station_program_next_device
}

# The same in the window.
row_window_term() {
  new_line window-term J2000001
  start_app
  attach_device
  click_save_info_stalled_at FT_EE_Program
  kill -TERM "$app_pid"
  sleep 0.5
  kill -0 "$app_pid" 2>/dev/null || fail "TERM ended kalvane before the board's record"
  local status=0
  release_stall_and_wait || status=$?
  [ "$status" -eq 143 ] || fail "exit $status, not 143 (TERM, taking effect after the record)"
  grep -q $'^J2000001\t' "$log" || fail "the board programmed under TERM has no log line"
  detach_device
  start_app
  program_next_device
  close_program
}

# Station A programs the board at 0x21 and is held in its FT_EE_Program;
# station B programs the board at 0x22 meanwhile; then A goes on. Both exit 0.
program_two_boards_while_a_write_is_held() {
  bench attach "$FTDI_BENCH" --location 0x21 >/dev/null || fail "ftdi-bench attach failed"
  bench attach "$FTDI_BENCH" --location 0x22 >/dev/null || fail "ftdi-bench attach failed"
  start_station_stalled_at FT_EE_Program --location 0x21
  run_station program --location 0x22 || fail "station B: exit $? while A's write was held"
  local status=0
  release_stall_and_wait || status=$?
  [ "$status" -eq 0 ] || fail "station A: exit $status"
}

# Two boards on one line, station A's write held in FT_EE_Program: the
# settings lock covers the reservation and the record, not the write, so
# station B reserves, writes and records the other board meanwhile. Each
# board has its own serial, its line, and the counter stands after both.
row_parallel_boards() {
  new_line parallel J2000010
  program_two_boards_while_a_write_is_held
  history_is "2 J2000011 1 J2000010 "
  settings_serial_is J2000012 || fail "SN=$(settings_serial)"
  [ "$(cut -f1 "$log" | sort | tr '\n' ' ')" = "J2000010 J2000011 " ] || fail "log: $(cat "$log")"
}

# The same on the factory database: both rows programmed, the spool empty.
row_db_parallel_boards() {
  new_db_line db-parallel
  program_two_boards_while_a_write_is_held
  history_is "2 J2000002 1 J2000001 "
  [ "$(db_query "SELECT string_agg(serial || ' ' || state, ',' ORDER BY serial) FROM kalvane.devices")" = \
    "J2000001 programmed,J2000002 programmed" ] || fail "rows: $(db_query "SELECT serial, state FROM kalvane.devices")"
  [ ! -e "$settings.spool" ] || fail "a record went to the spool"
}

# A clean-up job deletes the lock file while station A holds it, between
# its check of the counter and its store (the chip-ID step): station B takes
# the lock on a new file and programs the serial; A finds its lock gone and
# programs nothing (exit 8, try again).
row_lock_file_deleted() {
  new_line lock-deleted J2000010 STORECHIPID
  cp "$prefix/$bench_rel/libftchipid.so" "$line/libftchipid.so"
  bench attach "$FTDI_BENCH" --location 0x21 >/dev/null || fail "ftdi-bench attach failed"
  bench attach "$FTDI_BENCH" --location 0x22 >/dev/null || fail "ftdi-bench attach failed"
  start_station_stalled_at FT_GetDeviceInfo --location 0x21
  rm "$line/kalvane.ini.lock" || fail "no lock file to delete"
  run_station program --location 0x22 || fail "station B: exit $?"
  local status=0
  release_stall_and_wait || status=$?
  [ "$status" -eq 8 ] || fail "station A: exit $status, not 8 (its lock was lost)"
  history_is "2 J2000010 "
  settings_serial_is J2000011 || fail "SN=$(settings_serial)"
}

# With STORECHIPID the chip-ID step closes the board and opens it again.
# Another fixture's board unplugged meanwhile moves the board in the list,
# never to another board: the board at the location asked for is the one
# programmed, with its own chip ID. A board replaced at that location is
# refused before programming (exit 3) and keeps its serial.
row_chip_id_board_moved() {
  new_line chip-id-board-moved J2000001 STORECHIPID
  cp "$prefix/$bench_rel/libftchipid.so" "$line/libftchipid.so"
  local location
  for location in 0x21 0x22 0x23; do
    bench attach "$FTDI_BENCH" --location "$location" --chip-id "${location/0x/0x111111}" >/dev/null ||
      fail "ftdi-bench attach failed"
  done
  bench stall "$FTDI_BENCH" 1 FT_GetDeviceInfo || fail "ftdi-bench stall failed"
  start_station_at_its_stall --location 0x22
  detach_device  # the board at 0x21
  local status=0
  release_stall_and_wait || status=$?
  [ "$status" -eq 0 ] || fail "the board at 0x22: exit $status, not 0"
  history_is "2 J2000001 "
  grep -q $'^J2000001\t.*11111122' "$log" || fail "the line does not carry the chip ID of the board at 0x22: $(cat "$log")"

  bench stall "$FTDI_BENCH" 0 FT_GetDeviceInfo || fail "ftdi-bench stall failed"
  start_station_at_its_stall --location 0x22 --rework
  detach_device  # the board at 0x22, now index 0
  bench attach "$FTDI_BENCH" --location 0x22 --chip-id 0x11111124 >/dev/null || fail "ftdi-bench attach failed"
  status=0
  release_stall_and_wait || status=$?
  [ "$status" -eq 3 ] || fail "a board replaced during the chip-ID step: exit $status, not 3"
  history_is "2 J2000001 "
  settings_serial_is J2000002 || fail "SN=$(settings_serial)"
}

# The window beside a kalvane-station loop on one settings file and one log.
# Each front has a bench of its own (one device attached at a time, as each
# front wants), so they race only on the counter, the lock and the log. The
# loop programs devices with short random pauses until the window has
# programmed its devices; a window click that finds the counter moved since
# it read it is refused with a box and reloads, and the operator clicks
# again. No serial may be on two devices of either bench, and the log holds
# exactly one line per programmed device.
row_window_beside_station() {
  new_line window-beside-station J2000001
  local window_bench=$FTDI_BENCH station_bench="$line/bench-station" stop="$line/stop" outcome="$line/loop-outcome"
  "$bench_tool" init "$station_bench" || fail "ftdi-bench init failed"
  start_app
  (
    status=0
    for ((n = 1; n <= 200; n++)); do
      [ ! -e "$stop" ] || break
      "$bench_tool" attach "$station_bench" >/dev/null || { status=attach; break; }
      FTDI_BENCH=$station_bench run_station program || { status="exit $? on device $n"; break; }
      "$bench_tool" detach "$station_bench" 0 || { status=detach; break; }
      sleep "0.$((RANDOM % 6 + 1))"
    done
    echo "$status" >"$outcome"
  ) &
  local loop_pid=$! device tries
  for device in 1 2 3 4 5 6; do
    attach_device
    for ((tries = 1; ; tries++)); do
      [ "$tries" -le 20 ] || fail "window device $device: refused 20 times"
      click_save_info
      wait_until "a box after SaveInfo()" box_shown
      [ "$box_title" = Information ] && break
      acknowledge_box "Error"
    done
    acknowledge_box "Information"
    detach_device
  done
  touch "$stop"
  wait "$loop_pid" || true
  [ "$(cat "$outcome")" = 0 ] || fail "the kalvane-station loop stopped: $(cat "$outcome")"
  # At close the window keeps the file's counter, with a box, when the loop
  # moved it after the window's last click.
  "$close_window" "$window" || fail "cannot close the window"
  local deadline=$((SECONDS + wait_seconds)) pressed=""
  while ! program_ended; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the window did not end after WM_DELETE_WINDOW"
    if box_shown && [ "$box_title" = Error ] && [ "$box" != "$pressed" ]; then
      press_return "$box" 'the box "Error"'
      pressed=$box
    fi
    sleep 0.05
  done
  wait "$app_pid" 2>/dev/null || true
  app_pid=""

  local all
  all=$( ("$bench_tool" history "$window_bench" | sed 's/^/w/'
    "$bench_tool" history "$station_bench" | sed 's/^/s/') | sort -u) || fail "ftdi-bench history failed"
  local station_devices
  station_devices=$(grep -c '^s' <<<"$all" || true)
  [ "$(grep -c '^w' <<<"$all")" -eq 6 ] || fail "the window programmed $(grep -c '^w' <<<"$all") devices, not 6"
  [ "$station_devices" -ge 3 ] || fail "the loop programmed only $station_devices devices beside the window"
  local duplicated
  duplicated=$(awk '{print $2}' <<<"$all" | sort | uniq -d)
  [ -z "$duplicated" ] || fail "serial on two devices: $duplicated"
  diff <(awk '{print $2}' <<<"$all" | sort) <(cut -f1 "$log" | sort) >/dev/null ||
    fail "the log is not one line per programmed device: $(cut -f1 "$log" | tr '\n' ' ') against $(awk '{print $2}' <<<"$all" | tr '\n' ' ')"
  ! awk '{print $2}' <<<"$all" | grep -qxF "$(settings_serial)" || fail "SN=$(settings_serial) is already on a device"
  say "window: 6 devices, kalvane-station: $station_devices devices"
}

rows=(
  "kill in FT_Open (before the reservation)|row_open"
  "kill in FT_EE_Program (reserved, not programmed)|row_program"
  "kill after the write, before FT_EE_Program returns|row_written"
  "kill in FT_EE_UASize (programmed and logged)|row_user_area"
  "kill in the chip-ID step (before programming)|row_chip_id"
  "kill in FT_Close (programmed and logged)|row_close"
  "kill while the success box is up|row_success_box"
  "kalvane-station killed at each step|row_station_kills"
  "two windows on one settings file|row_two_windows"
  "the window beside a kalvane-station loop|row_window_beside_station"
  "NOSERIALNUMBER run, then the option removed|row_no_serial_number_run"
  "failed write uses up its serial|row_failed_write"
  "extra Enter on the programmed device|row_extra_enter"
  "log that cannot be opened (folder at its path)|row_log_refused"
  "settings unreadable at the reload|row_unreadable_settings"
  "counter exhausted after J2999999|row_exhaustion"
  "pasted control character (TAB)|row_control_character"
  "chip-ID library lacking a name|row_chip_id_library_lacking_a_name"
  "FIFO at the log path|row_fifo_log"
  "disk full at the log line (short write)|row_short_log_write"
  "settings file vanishes between two clicks|row_vanished_settings"
  "the board just programmed clicked again, then reworked|row_board_clicked_again"
  "kalvane-station: board A, B, A again, rework, read|row_station_board_back"
  "TERM while kalvane-station programs|row_station_term"
  "TERM while the window programs|row_window_term"
  "lock file deleted while a station holds it|row_lock_file_deleted"
  "two stations, two boards, A's write held|row_parallel_boards"
  "chip-ID step: a board unplugged, a board replaced|row_chip_id_board_moved"
)
db_rows=(
  "with the database: kill in FT_Open (before the reservation)|row_db_open"
  "with the database: kill in FT_EE_Program (reserved)|row_db_program"
  "with the database: kill after the write (reserved row)|row_db_written"
  "with the database: kill in FT_EE_UASize (recorded)|row_db_user_area"
  "with the database: kill in FT_Close (recorded)|row_db_close"
  "with the database: kalvane-station killed at each step|row_db_station_kills"
  "with the database: two stations, one board, B held in FT_Open|row_db_two_stations"
  "with the database: two stations, two boards, A's write held|row_db_parallel_boards"
  "with the database: server stopped after the write|row_db_server_stopped"
  "with the database: server stops answering after the write|row_db_server_hangs"
  "with the database: spool that cannot be written|row_db_spool_unwritable"
)
if [ -n "${KALVANE_TEST_PG_DIR:-}" ]; then
  rows+=("${db_rows[@]}")
else
  for entry in "${db_rows[@]}"; do
    matrix+=("${entry%%|*}|skipped: no PostgreSQL server programs (tests/db/pg_server.sh)")
  done
fi
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
  rows+=("shared-group settings file (operator $operator_uid)|row_shared_group")
  rows+=("kill in the in-place SN store (operator $operator_uid)|row_settings_store_kills")
else
  matrix+=("shared-group settings file|skipped: needs root and setpriv")
  matrix+=("kill in the in-place SN store|skipped: needs root and setpriv")
fi

# KALVANE_MATRIX_ROWS, a regular expression, picks the rows by their
# functions' names (while working on some); the whole matrix without it.
for entry in "${rows[@]}"; do
  [[ -z "${KALVANE_MATRIX_ROWS:-}" || "${entry##*|}" =~ $KALVANE_MATRIX_ROWS ]] || continue
  run_row "${entry%%|*}" "${entry##*|}"
done

printf '\n%-60s %s\n' "step or fault" "outcome"
printf '%-60s %s\n' "-------------" "-------"
for entry in "${matrix[@]}"; do
  printf '%-60s %s\n' "${entry%%|*}" "${entry#*|}"
done
[ "$failures" -eq 0 ] || fatal "$failures row(s) failed"
say "passed: no serial on two devices"
