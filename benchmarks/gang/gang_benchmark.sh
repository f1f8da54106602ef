#!/usr/bin/env bash
# Gang programming figures for `kalvane-station watch`, from one run:
#   boards per minute with 1, 4 and 8 slots, every slot holding a board as
#   `watch --once` starts, with the EEPROM's write time per word at 0 and at
#   WRITE_US (default 1000 us, 64 ms for an FT232R's 64 words), and 8 boards
#   on 8 slots against one board on one slot;
#   the watcher's CPU while idle with 8 mapped, empty slots, over IDLE_S
#   seconds (utime + stime from /proc), as a share of one core.
# The boards are FT232Rs emulated at the USB level on one bus, through the
# libftdi1-based D2XX library (ft232r-emulator, its write time per word),
# and the simulated bench's (its hub's write time); medians over RUNS runs.
#
# usage: gang_benchmark.sh STATION FTDI-BENCH BENCH-LIBRARY-FOLDER EMULATOR LIBFTDI-FOLDER
#                          [RUNS [WRITE_US [IDLE_S]]]
set -euo pipefail
station=$1
bench_tool=$2
bench_lib=$3
emulator=$4
libftdi_dir=$5
runs=${6:-3}
write_us=${7:-1000}
idle_seconds=${8:-20}
work=$(mktemp -d "${TMPDIR:-/tmp}/kalvane-gang-bench.XXXXXX")
watcher_pid=""
emulator_pid=""
cleanup() {
  if [ -n "$watcher_pid" ]; then kill -KILL "$watcher_pid" 2>/dev/null || true; fi
  if [ -n "$emulator_pid" ]; then kill -KILL "$emulator_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
line_settings() {
  printf '[Serial]\nPrefix=J2\nSN=J2000001\nLogFile=production.log\n[USB]\nDescription=Demo board\n' >"$1/kalvane.ini"
}

# check_all SLOTS EVENTS: every board was programmed.
check_all() {
  [ "$(grep -c '"code":"I_BOARD_DONE"' "$2")" = "$1" ] || { echo "gang: not every board was programmed" >&2; cat "$2" >&2; exit 1; }
}

# usb_run SLOTS WRITE_US: milliseconds for `watch --once` over SLOTS emulated
# FT232Rs on one bus, the emulator started afresh.
usb_run() {
  local slots=$1 per_word=$2 run="$work/usb" reply
  rm -rf "$run"
  mkdir -p "$run"
  coproc EMU { exec "$emulator" "$run/chip0.bin" 0xC0FFEE00 2>"$run/emulator.stderr"; }
  emulator_pid=$EMU_PID
  read -r -t 20 -u "${EMU[0]}" reply || { echo "gang: the emulator did not start" >&2; exit 1; }
  local folder=${reply#UMOCKDEV_DIR=}
  for ((chip = 1; chip < slots; chip++)); do
    echo "add $run/chip$chip.bin 0xC0FFEE0$chip $((2 + chip))" >&"${EMU[1]}"
    read -r -t 20 -u "${EMU[0]}" reply
  done
  echo "write-time $per_word" >&"${EMU[1]}"
  read -r -t 20 -u "${EMU[0]}" reply
  line_settings "$run"
  local start end
  start=$(date +%s%N)
  (cd "$run" && UMOCKDEV_DIR="$folder" LD_PRELOAD=libumockdev-preload.so.0 LD_LIBRARY_PATH="$libftdi_dir" \
    "$station" watch -I kalvane.ini --once --settle 0 --json >"$run/events")
  end=$(date +%s%N)
  echo quit >&"${EMU[1]}"
  wait "$emulator_pid" 2>/dev/null || true
  emulator_pid=""
  check_all "$slots" "$run/events"
  echo $(((end - start) / 1000000))
}

# bench_run SLOTS WRITE_US: the same on the simulated bench.
bench_run() {

  local slots=$1 per_word=$2 run="$work/run"
  rm -rf "$run"
  mkdir -p "$run"
  "$bench_tool" init "$run/bench"
  "$bench_tool" hub "$run/bench" --write-us-per-word "$per_word" >/dev/null
  for ((slot = 1; slot <= slots; slot++)); do
    "$bench_tool" attach "$run/bench" --location $((0x20 + slot)) >/dev/null
  done
  line_settings "$run"
  local start end
  start=$(date +%s%N)
  (cd "$run" && FTDI_BENCH="$run/bench" LD_LIBRARY_PATH="$bench_lib" \
    "$station" watch -I kalvane.ini --once --settle 0 --json >"$run/events")
  end=$(date +%s%N)
  check_all "$slots" "$run/events"
  echo $(((end - start) / 1000000))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

for path in usb bench; do
  if [ $path = usb ]; then
    echo "== gang programming on FT232Rs emulated on one USB bus (usb/): watch --once, medians of $runs runs"
  else
    echo "== gang programming on the simulated bench: watch --once, medians of $runs runs"
  fi
  printf '%-14s %6s %10s %14s %12s\n' "write/word" "slots" "ms" "boards/min" "x one board"
  for per_word in 0 "$write_us"; do
    one=""
    for slots in 1 4 8; do
      ms=$(for ((r = 0; r < runs; r++)); do "${path}_run" "$slots" "$per_word"; done | median)
      [ -n "$one" ] || one=$ms
      printf '%-14s %6s %10s %14s %12s\n' "${per_word} us" "$slots" "$ms" \
        "$(awk -v n="$slots" -v ms="$ms" 'BEGIN { printf "%.1f", n * 60000 / ms }')" \
        "$(awk -v ms="$ms" -v one="$one" 'BEGIN { printf "%.2f", ms / one }')"
    done
  done
done

echo "== the watcher idle with 8 mapped, empty slots, over $idle_seconds s"
idle="$work/idle"
mkdir -p "$idle"
"$bench_tool" init "$idle/bench"
for slot in 1 2 3 4 5 6 7 8; do printf 'S%s=0x%X\n' "$slot" $((0x20 + slot)) >>"$idle/slots"; done
printf '[Serial]\nPrefix=J2\nSN=J2000001\nLogFile=production.log\n' >"$idle/kalvane.ini"
(cd "$idle" && FTDI_BENCH="$idle/bench" LD_LIBRARY_PATH="$bench_lib" exec "$station" watch -I kalvane.ini --slots slots --json >/dev/null) &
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
