#!/usr/bin/env bash
# kalvane-station watch on the simulated bench and its hub:
#   --once programs every board attached, a dual chip once, each with its
#     own serial; a board of the series is skipped, an unmapped one reported
#     once, a failed write named with its status and used-up serial; the
#     exit code is the worst board's;
#   a programmed board that re-enumerates, or stays listed under its old
#     identity, is not programmed again; pulled for the cool-down its slot
#     empties, and plugged in again it is skipped as programmed;
#   TERM, INT or HUP with boards in flight: they finish and are recorded,
#     then the summary, exit 0; the watcher killed outright: its workers
#     finish and record their boards, and the next watcher skips them;
#   a worker killed between its write and its record: the line stops, the
#     watcher ends with 6 and no board begins after it;
#   a slot map that does not parse: E_SLOT_MAP, exit 2.
#
# usage: watch_test.sh STATION FTDI-BENCH BENCH-LIBRARY-FOLDER
set -euo pipefail
station=$1
bench_tool=$2
bench_lib=$3
readonly test_tag=station-watch
step=start

fail() {
  printf '%s: FAILED at "%s": %s\n' "$test_tag" "$step" "$*" >&2
  if [ -n "${work:-}" ]; then
    for file in events watch.stderr production.log history; do
      if [ -s "$work/$file" ]; then echo "--- $file:" >&2; cat "$work/$file" >&2; fi
    done
  fi
  exit 1
}
# shellcheck source-path=SCRIPTDIR source=watch_support.sh
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/watch_support.sh"
trap cleanup_work EXIT

step="once: a gang of boards"
say "$step"
make_work
for location in 0x11 0x12 0x13; do "$bench_tool" attach "$work/bench" --location $location >/dev/null; done
"$bench_tool" attach "$work/bench" --type FT2232H --location 0x14 >/dev/null
"$bench_tool" attach "$work/bench" --location 0x99 >/dev/null
"$bench_tool" attach "$work/bench" --location 0x15 >/dev/null
"$bench_tool" set-serial "$work/bench" 5 J2000000   # a board the series programmed before
"$bench_tool" fault "$work/bench" 2 FT_EE_Program 4 --once
printf '# the bed\nA1=0x11\nA2=0x12\nA3=0x13 ; third\nA4=0x141\nA5=0x15\nA6=0x16\n' >"$work/slots"
start_watcher -I kalvane.ini --slots slots --once --settle 0.2
wait_watcher
[ "$watcher_exit" = 5 ] || fail "exit $watcher_exit, expected 5 (a failed board)"
expect_count 5 I_BOARD_BEGIN
expect_count 1 W_UNMAPPED location=0x99 slot=null
expect_count 3 I_BOARD_DONE
expect_count 1 I_BOARD_DONE slot=A4 location=0x141
expect_count 1 E_BOARD_FAILED slot=A3 location=0x13 status=FT_IO_ERROR notice=E_PROGRAMMING_FAILED exit=5
expect_count 1 I_BOARD_SKIPPED slot=A5 reason=already-programmed notice=E_BOARD_HAS_SERIAL
expect_count 1 I_SLOT slot=A6 programmed=0 failed=0 skipped=0
expect_count 1 RESULT command=watch programmed=3 failed=1 skipped=1 exit=5
# The failed board's serial is used up: it is no done board's.
failed_serial=$(python3 -c 'import json,sys
print(next(json.loads(l)["serial"] for l in open(sys.argv[1]) if json.loads(l)["code"] == "E_BOARD_FAILED"))' "$work/events")
[ "$(count I_BOARD_DONE serial="$failed_serial")" = 0 ] || fail "the used-up serial $failed_serial was programmed"
check_books
cleanup_work

for after in reenumerate stay; do
  step="a programmed board that is listed again ($after)"
  say "$step"
  make_work
  "$bench_tool" hub "$work/bench" --after-program $after --gone-ms 500 >/dev/null
  printf 'A1=0x11\nA2=0x12\n' >"$work/slots"
  start_watcher -I kalvane.ini --slots slots --settle 0.2 --cool-down 1.5
  "$bench_tool" attach "$work/bench" --location 0x11 >/dev/null
  wait_for 1 I_BOARD_DONE slot=A1
  sleep 2.5   # gone and back (reenumerate), or listed all along (stay), well past the settle
  expect_count 1 I_BOARD_BEGIN
  expect_count 0 I_BOARD_REMOVED
  step="pulled for the cool-down, then plugged in again ($after)"
  say "$step"
  "$bench_tool" pull "$work/bench" 0 >/dev/null
  wait_for 1 I_BOARD_REMOVED slot=A1
  "$bench_tool" plug "$work/bench" 1 >/dev/null
  wait_for 1 I_BOARD_SKIPPED slot=A1 reason=already-programmed
  stop_watcher TERM
  [ "$watcher_exit" = 4 ] || fail "exit $watcher_exit, expected 4 (the board skipped)"
  expect_count 1 I_BOARD_DONE
  expect_count 1 I_SLOT slot=A1 programmed=1 failed=0 skipped=1
  check_books
  cleanup_work
done

for signal in TERM INT HUP; do
  step="$signal with boards in flight"
  say "$step"
  make_work
  "$bench_tool" hub "$work/bench" --write-us-per-word 15000 >/dev/null   # about 1 s a board
  for location in 0x11 0x12 0x13; do "$bench_tool" attach "$work/bench" --location $location >/dev/null; done
  start_watcher -I kalvane.ini --settle 0.2
  wait_for 3 I_BOARD_BEGIN
  sleep 0.3
  # TERM as a service manager sends it, INT and HUP as a terminal does.
  if [ "$signal" = TERM ]; then stop_watcher TERM; else stop_watcher "$signal" group; fi
  [ "$watcher_exit" = 0 ] || fail "exit $watcher_exit, expected 0"
  expect_count 1 W_STOPPING signal="$signal"
  [ "$(count I_BOARD_DONE)" = 3 ] || fail "boards in flight were not all finished"
  expect_count 1 RESULT command=watch programmed=3
  check_books
  cleanup_work
done

# The workers are processes of their own: a watcher killed outright leaves
# each board in flight to its worker, which records it; the next watcher
# finds them programmed.
step="the watcher killed with boards in flight"
say "$step"
make_work
"$bench_tool" hub "$work/bench" --write-us-per-word 15000 >/dev/null
for location in 0x11 0x12 0x13; do "$bench_tool" attach "$work/bench" --location $location >/dev/null; done
start_watcher -I kalvane.ini --settle 0.2
wait_for 3 I_BOARD_BEGIN
sleep 0.3
stop_watcher KILL
tries=100
while [ "$("$bench_tool" history "$work/bench" | wc -l)" -lt 3 ] || [ "$("$bench_tool" handles "$work/bench")" != 0 ]; do
  [ $((tries -= 1)) -gt 0 ] || fail "the workers did not finish their boards"
  sleep 0.2
done
mv "$work/events" "$work/events.killed"
start_watcher -I kalvane.ini --once --settle 0.2
wait_watcher
[ "$watcher_exit" = 4 ] || fail "exit $watcher_exit, expected 4 (every board skipped)"
expect_count 3 I_BOARD_SKIPPED reason=already-programmed
# The killed watcher told no done; the log and the history have every board.
mv "$work/events.killed" "$work/events"
"$bench_tool" history "$work/bench" >"$work/history"
for serial in J2000001 J2000002 J2000003; do
  grep -q "^$serial	" "$work/production.log" || fail "$serial has no log line"
  [ "$(grep -c " $serial\$" "$work/history")" = 1 ] || fail "$serial is not on exactly one board"
done
cleanup_work

# A worker killed after its board was written, before the record: the
# board's state is unknown, the line stops and the watcher ends by itself.
step="a worker lost after the write stops the line"
say "$step"
make_work
"$bench_tool" attach "$work/bench" --location 0x11 >/dev/null
"$bench_tool" stall "$work/bench" 0 FT_EE_Program:written
start_watcher -I kalvane.ini --settle 1
tries=300
until [ -s "$work/bench/stalled" ]; do
  [ $((tries -= 1)) -gt 0 ] || fail "the worker did not reach the stall"
  sleep 0.1
done
read -r _ _ worker_pid <"$work/bench/stalled"
"$bench_tool" attach "$work/bench" --location 0x12 >/dev/null
kill -KILL "$worker_pid"
wait_watcher
[ "$watcher_exit" = 6 ] || fail "exit $watcher_exit, expected 6 (stop the line)"
expect_count 1 E_BOARD_FAILED location=0x11 notice=E_WORKER_LOST exit=6
expect_count 1 W_STOPPING reason=unrecorded signal=null
expect_count 0 I_BOARD_BEGIN location=0x12
cleanup_work

step="a slot map that does not parse"
say "$step"
make_work
printf 'A1=0x11\nA2\n' >"$work/slots"
start_watcher --slots slots
wait_watcher
[ "$watcher_exit" = 2 ] || fail "exit $watcher_exit, expected 2"
expect_count 1 E_SLOT_MAP error="line 2: expected NAME=LOCATION"
cleanup_work

say "passed"
