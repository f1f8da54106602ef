#!/usr/bin/env bash
# Gang programming figures for `kalvane-station watch`, from one run:
#   boards per minute with 1, 4 and 8 slots, every slot holding a board as
#   `watch --once` starts, with the EEPROM's write time per word at 0 and at
#   WRITE_US (default 1000 us, 64 ms for an FT232R's 64 words), and 8 boards
#   on 8 slots against one board on one slot;
#   the watcher's CPU while idle with 8 mapped, empty slots, over IDLE_S
#   seconds (utime + stime from /proc), as a share of one core.
# The boards are the simulated bench's (its hub's write time); medians over
# RUNS runs.
#
# usage: gang_benchmark.sh STATION FTDI-BENCH BENCH-LIBRARY-FOLDER [RUNS [WRITE_US [IDLE_S]]]
set -euo pipefail
station=$1
bench_tool=$2
bench_lib=$3
runs=${4:-3}
write_us=${5:-1000}
idle_seconds=${6:-20}
work=$(mktemp -d "${TMPDIR:-/tmp}/kalvane-gang-bench.XXXXXX")
watcher_pid=""
cleanup() {
  if [ -n "$watcher_pid" ]; then kill -KILL "$watcher_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
export LD_LIBRARY_PATH="$bench_lib"

# one_run SLOTS WRITE_US: seconds for `watch --once` over SLOTS boards.
one_run() {
  local slots=$1 per_word=$2 run="$work/run"
  rm -rf "$run"
  mkdir -p "$run"
  "$bench_tool" init "$run/bench"
  "$bench_tool" hub "$run/bench" --write-us-per-word "$per_word" >/dev/null
  for ((slot = 1; slot <= slots; slot++)); do
    "$bench_tool" attach "$run/bench" --location $((0x20 + slot)) >/dev/null
  done
  printf '[Serial]\nPrefix=J2\nSN=J2000001\nLogFile=production.log\n[USB]\nDescription=Demo board\n' >"$run/kalvane.ini"
  local start end
  start=$(date +%s%N)
  (cd "$run" && FTDI_BENCH="$run/bench" "$station" watch -I kalvane.ini --once --settle 0 --json >"$run/events")
  end=$(date +%s%N)
  [ "$(grep -c '"code":"I_BOARD_DONE"' "$run/events")" = "$slots" ] || { echo "gang: not every board was programmed" >&2; cat "$run/events" >&2; exit 1; }
  echo $(((end - start) / 1000000))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "== gang programming on the simulated bench: watch --once, medians of $runs runs"
printf '%-14s %6s %10s %14s %12s\n' "write/word" "slots" "ms" "boards/min" "x one board"
for per_word in 0 "$write_us"; do
  one=""
  for slots in 1 4 8; do
    ms=$(for ((r = 0; r < runs; r++)); do one_run "$slots" "$per_word"; done | median)
    [ -n "$one" ] || one=$ms
    printf '%-14s %6s %10s %14s %12s\n' "${per_word} us" "$slots" "$ms" \
      "$(awk -v n="$slots" -v ms="$ms" 'BEGIN { printf "%.1f", n * 60000 / ms }')" \
      "$(awk -v ms="$ms" -v one="$one" 'BEGIN { printf "%.2f", ms / one }')"
  done
done

echo "== the watcher idle with 8 mapped, empty slots, over $idle_seconds s"
idle="$work/idle"
mkdir -p "$idle"
"$bench_tool" init "$idle/bench"
for slot in 1 2 3 4 5 6 7 8; do printf 'S%s=0x%X\n' "$slot" $((0x20 + slot)) >>"$idle/slots"; done
printf '[Serial]\nPrefix=J2\nSN=J2000001\nLogFile=production.log\n' >"$idle/kalvane.ini"
(cd "$idle" && FTDI_BENCH="$idle/bench" exec "$station" watch -I kalvane.ini --slots slots --json >/dev/null) &
watcher_pid=$!
sleep 1
ticks() { awk '{ print $14 + $15 }' "/proc/$watcher_pid/stat"; }
before=$(ticks)
sleep "$idle_seconds"
after=$(ticks)
kill -TERM "$watcher_pid"
wait "$watcher_pid" || true
watcher_pid=""
hz=$(getconf CLK_TCK)
awk -v t=$((after - before)) -v hz="$hz" -v s="$idle_seconds" \
  'BEGIN { printf "CPU %.2f s in %d s: %.2f %% of one core\n", t / hz, s, 100 * t / hz / s }'
