#!/usr/bin/env bash
# A soak of the gang watcher on the bench's hub: 8 slots and 200 boards
# plugged and pulled at random (a fixed seed), some pulled while they are
# written, some plugged in again later, each programmed chip re-enumerating
# with its new identity. Checked against the bench's history, the production
# log and the watcher's events: no serial on two boards, no board with two
# serials, no board programmed twice, every programmed board with its log
# line and its done event.
#
# usage: gang_soak_test.sh STATION FTDI-BENCH BENCH-LIBRARY-FOLDER [BOARDS [SEED]]
set -euo pipefail
station=$1
bench_tool=$2
bench_lib=$3
export station bench_lib
boards=${4:-200}
seed=${5:-35}
readonly test_tag=gang-soak
step=start

fail() {
  printf '%s: FAILED at "%s": %s\n' "$test_tag" "$step" "$*" >&2
  if [ -n "${work:-}" ]; then
    for file in watch.stderr hub.out; do
      if [ -s "$work/$file" ]; then echo "--- $file (last lines):" >&2; tail -n 30 "$work/$file" >&2; fi
    done
    if [ -s "$work/events" ]; then echo "--- events (last lines):" >&2; tail -n 30 "$work/events" >&2; fi
  fi
  exit 1
}
# shellcheck source-path=SCRIPTDIR source=../station/watch_support.sh
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/../station/watch_support.sh"
trap cleanup_work EXIT

step="the bench and the script"
say "$step"
make_work
"$bench_tool" hub "$work/bench" --after-program reenumerate --gone-ms 300 --write-us-per-word 1500 >/dev/null
: >"$work/slots"
for slot in 1 2 3 4 5 6 7 8; do printf 'S%s=0x%X\n' "$slot" $((0x20 + slot)) >>"$work/slots"; done
# Per slot: a board is plugged, held 1.5 to 4 s (one in ten only 0.35 to
# 0.7 s: pulled while it settles or is written), pulled, and the slot stays
# empty past the watcher's cool-down. One plug in eight takes a board pulled
# before, from any slot, instead of a new one.
python3 - "$boards" "$seed" >"$work/script" <<'PY'
import random, sys
boards, seed = int(sys.argv[1]), int(sys.argv[2])
rng = random.Random(seed)
steps = []
clock = {slot: rng.randint(0, 1500) for slot in range(1, 9)}
off_hub_from = {}  # board -> the time it was pulled, while it is off the hub
made = 0
while made < boards:
    slot = min(clock, key=clock.get)
    at = clock[slot]
    reusable = sorted(b for b, since in off_hub_from.items() if since < at)
    if reusable and rng.random() < 0.125:
        board = rng.choice(reusable)
    else:
        made += 1
        board = f"b{made}"
    off_hub_from.pop(board, None)
    hold = rng.randint(350, 700) if rng.random() < 0.1 else rng.randint(1500, 4000)
    steps.append((at, f"plug {board} --location 0x{0x20 + slot:X}"))
    steps.append((at + hold, f"pull {board}"))
    off_hub_from[board] = at + hold
    clock[slot] = at + hold + rng.randint(1300, 2000)
for at, step in sorted(steps, key=lambda s: s[0]):
    print(at, step)
PY
step="the watcher on the hub"
say "$step ($boards boards)"
start_watcher -I kalvane.ini --slots slots --settle 0.3 --cool-down 1.0
"$bench_tool" play "$work/bench" "$work/script" >"$work/hub.out" 2>&1 || fail "ftdi-bench play"
# Every board that began has come to an end.
tries=600
while :; do
  begun=$(count I_BOARD_BEGIN)
  ended=$(($(count I_BOARD_DONE) + $(count E_BOARD_FAILED) + $(count I_BOARD_SKIPPED) + $(count W_BOARD_AGAIN)))
  [ "$begun" = "$ended" ] && break
  [ $((tries -= 1)) -gt 0 ] || fail "$begun boards began, $ended ended"
  sleep 0.1
done
stop_watcher TERM
say "done $(count I_BOARD_DONE), failed $(count E_BOARD_FAILED), skipped $(count I_BOARD_SKIPPED), again $(count W_BOARD_AGAIN), exit $watcher_exit"

step="the books"
check_books
# A board plugged in again after it was programmed is skipped, never
# programmed again (check_books: no board twice in the history); the run
# must have had such boards, and boards pulled in the middle.
[ "$(count I_BOARD_SKIPPED reason=already-programmed)" -gt 0 ] || fail "no board came back programmed"
[ "$(count E_BOARD_FAILED)" -gt 0 ] || fail "no board was pulled while it was written"
[ "$(count I_BOARD_DONE)" -ge $((boards / 2)) ] || fail "only $(count I_BOARD_DONE) of $boards boards programmed"
say "passed"
