#!/usr/bin/env bash
# Per device on the emulated genuine FT232R (usb/emulation), side by side in
# one run: `kalvane-station program` through the installed libftdi1-based
# D2XX library against Debian's `ftdi_eeprom --flash-eeprom` with the same
# identity (IDs, manufacturer, description, serial, power). Prints the
# control transfers (counted by the emulator) and the wall time per device,
# medians over DEVICES devices, the two tools taking turns on a chip written
# back to the factory image each time; then start-up to exit of
# `kalvane-station list` against ftdi_eeprom's own start-up (opening the chip
# and reading its EEPROM, its least action) on the same chip.
#
# usage: station_vs_ftdi_eeprom.sh BUILD [DEVICES]
#   BUILD holds kalvane-station, the libftdi component and libftdi/ft232r-emulator.
set -euo pipefail
build=$(cd "$1" && pwd)
devices=${2:-20}
command -v ftdi_eeprom >/dev/null || { echo "station_vs_ftdi_eeprom: needs ftdi_eeprom (package ftdi-eeprom)" >&2; exit 2; }

work=$(mktemp -d /tmp/kalvane-station-bench-XXXXXX)
emulator_pid=""
cleanup() {
  if [ -n "$emulator_pid" ]; then
    echo quit 1>&"${EMU[1]}" 2>/dev/null || true
    sleep 0.3
    kill -KILL "$emulator_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" --component kalvane >/dev/null
cmake --install "$build" --prefix "$prefix" --component libftdi >/dev/null
station="$prefix/bin/kalvane-station"
libftdi_dir=$(dirname "$(find "$prefix" -name libftd2xx.so | head -1)")

coproc EMU { exec "$build/libftdi/ft232r-emulator" "$work/eeprom.bin" 0xC0FFEE42 2>"$work/emulator.stderr"; }
emulator_pid=$EMU_PID
read -r -t 20 -u "${EMU[0]}" announced
umockdev_dir=${announced#UMOCKDEV_DIR=}
emu() {
  echo "$*" >&"${EMU[1]}"
  read -r -t 20 -u "${EMU[0]}" reply
  case "$reply" in error*) echo "emulator: $reply" >&2; exit 1 ;; esac
}
on_chip() { env UMOCKDEV_DIR="$umockdev_dir" LD_PRELOAD=libumockdev-preload.so.0 LD_LIBRARY_PATH="$libftdi_dir" "$@"; }

mkdir -p "$work/line"
printf '[Serial]\nPrefix=J2\nSN=J2000001\nLogFile=production.log\n[USB]\nDescription=Demo board\nMaxPower=150\n' \
  >"$work/line/kalvane.ini"
# ftdi_eeprom's configuration with the identity kalvane-station programs.
ftdi_config() {
  printf 'vendor_id=0x0403\nproduct_id=0x6001\nmanufacturer="VORT"\nproduct="Demo board"\nserial="%s"\n' "$1"
  printf 'use_serial=true\nmax_power=150\nself_powered=false\nremote_wakeup=false\nfilename=\n'
}

# measure TOOL COMMAND...: runs COMMAND on a chip fresh from the factory
# image and appends "<transfers> <microseconds>" to $work/TOOL.
measure() {
  local tool=$1 start end
  shift
  emu factory
  emu reset-transfers
  start=$(date +%s%N)
  "$@" >>"$work/$tool.out" 2>&1 || { echo "$tool failed:" >&2; tail -5 "$work/$tool.out" >&2; exit 1; }
  end=$(date +%s%N)
  emu transfers
  echo "$reply $(((end - start) / 1000))" >>"$work/$tool"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for ((i = 1; i <= devices; i++)); do
  serial=$(printf 'J2%06d' $((i + 500000)))
  ftdi_config "$serial" >"$work/ftdi.conf"
  measure station-program bash -c "cd '$work/line' && exec env UMOCKDEV_DIR='$umockdev_dir' LD_PRELOAD=libumockdev-preload.so.0 LD_LIBRARY_PATH='$libftdi_dir' '$station' program -I kalvane.ini"
  emu show
  [[ $reply == *"Description=Demo board SerialNumber=J2"*"Checksum=ok" ]] || { echo "kalvane-station left '$reply'" >&2; exit 1; }
  measure ftdi-eeprom-flash on_chip ftdi_eeprom --device i:0x0403:0x6001 --flash-eeprom "$work/ftdi.conf"
  emu show
  [[ $reply == *"Description=Demo board SerialNumber=$serial Checksum=ok" ]] || { echo "ftdi_eeprom left '$reply'" >&2; exit 1; }
  measure station-list on_chip "$station" list
  printf 'filename="%s"\n' "$work/read.bin" >"$work/read.conf"
  measure ftdi-eeprom-read on_chip ftdi_eeprom --device i:0x0403:0x6001 --read-eeprom "$work/read.conf"
done

row() {
  printf '%-48s %10s %12.1f\n' "$1" "$(cut -d' ' -f1 "$work/$2" | median)" \
    "$(cut -d' ' -f2 "$work/$2" | median | awk '{ print $1 / 1000 }')"
}
printf '%-48s %10s %12s\n' "per device, medians of $devices" "transfers" "wall ms"
row "kalvane-station program" station-program
row "ftdi_eeprom --flash-eeprom (same identity)" ftdi-eeprom-flash
row "kalvane-station list (start-up to exit)" station-list
row "ftdi_eeprom --read-eeprom (start-up to exit)" ftdi-eeprom-read
