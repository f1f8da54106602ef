#!/usr/bin/env bash
# kalvane-station on an FT232R emulated at the USB level: the installed
# program with the installed libftdi1-based D2XX library, and libusb and
# libftdi1 unchanged between them and the emulated device files.
#   `program` on a chip as the factory ships it: exit 0, the chip holds the
#     line's identity and the serial, the log has its line, SN advances;
#   `verify` of that chip: exit 0;
#   `verify` after the chip was written back to the factory image: exit 7,
#     naming the serial and the description;
#   `program` on a chip that ignores writes, and on one that keeps the AND
#     of the old and new word: exit 5, the serial used up, no log line;
#   an FT2232H, listed by the library once per channel: `list` shows one
#     device of two channels, `program` programs it through channel A.
#
# usage: emulated_station_test.sh --build DIR --bin-dir REL --libftdi-dir REL --emulator FILE
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=emulated_ft232r.sh
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/emulated_ft232r.sh"

while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2 ;;
    --bin-dir) bin_rel=$2 ;;
    --libftdi-dir) libftdi_rel=$2 ;;
    --emulator) emulator=$2 ;;
    *) echo "emulated_station_test: unknown argument $1" >&2; exit 2 ;;
  esac
  shift 2
done

readonly wait_seconds=20
readonly test_tag=station-usb
work=""

cleanup() {
  stop_emulator
  if [ -n "$work" ]; then rm -rf "$work"; fi
}
trap cleanup EXIT

fail() {
  printf '%s: FAILED at step "%s": %s\n' "$test_tag" "$step" "$*" >&2
  for file in station.stdout station.stderr emulator.stderr; do
    if [ -n "$work" ] && [ -s "$work/$file" ]; then
      echo "--- $file:" >&2
      cat "$work/$file" >&2
    fi
  done
  exit 1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/kalvane-station-usb.XXXXXX")
prefix="$work/prefix"

begin "install the kalvane and libftdi components"
cmake --install "$build" --prefix "$prefix" --component kalvane >/dev/null || fail "cmake --install kalvane failed"
cmake --install "$build" --prefix "$prefix" --component libftdi >/dev/null || fail "cmake --install libftdi failed"
station="$prefix/$bin_rel/kalvane-station"
[ -x "$station" ] || fail "kalvane-station is not installed at $bin_rel"

begin "start the emulated FT232R"
start_emulator "$emulator" 0xC0FFEE42 "$work"
make_line "$work"

# station COMMAND: kalvane-station COMMAND on the emulated chip; its exit
# code is in $status.
station() {
  status=0
  (cd "$line" && exec timeout "$wait_seconds" env "${emulated_env[@]}" \
    LD_LIBRARY_PATH="$prefix/$libftdi_rel" "$station" "$1" -I kalvane.ini >"$work/station.stdout" 2>"$work/station.stderr") ||
    status=$?
}

begin "program a chip as the factory ships it"
emu factory
station program
[ "$status" -eq 0 ] || fail "kalvane-station program exited with $status"
emu show
[ "$reply" = "VendorId=0x0403 ProductId=0x6001 Description=Demo board SerialNumber=J2000001 Checksum=ok" ] ||
  fail "the chip holds '$reply'"
grep -q '^SN=J2000002' "$settings" || fail "SN did not advance: $(grep SN= "$settings")"
[ "$(cut -f1 "$line/production.log")" = J2000001 ] || fail "the log is not the one line of J2000001: $(cat "$line/production.log")"

begin "verify the programmed chip"
station verify
[ "$status" -eq 0 ] || fail "kalvane-station verify exited with $status on the chip it programmed"

begin "verify a chip written back to the factory image"
emu factory
station verify
[ "$status" -eq 7 ] || fail "kalvane-station verify exited with $status on a factory chip, not 7"
for field in SerialNumber Description; do
  grep -q "$field" "$work/station.stdout" "$work/station.stderr" || fail "verify does not name $field"
done

for model in ignores-writes ands-writes; do
  begin "program a chip that $model"
  emu factory
  emu "model $model"
  emu replug
  sn_before=$(grep '^SN=' "$settings")
  station program
  [ "$status" -eq 5 ] || fail "kalvane-station program exited with $status on a chip that $model, not 5"
  grep -q FT_EEPROM_WRITE_FAILED "$work/station.stdout" "$work/station.stderr" ||
    fail "the failure does not name FT_EEPROM_WRITE_FAILED"
  [ "$(grep '^SN=' "$settings")" != "$sn_before" ] || fail "the failed programming did not use up its serial"
  [ "$(wc -l <"$line/production.log")" -eq 1 ] || fail "a failed programming wrote a log line"
  emu "model genuine"
done

begin "list and program a dual-port chip"
emu "family FT2232H 64"
status=0
(cd "$line" && exec timeout "$wait_seconds" env "${emulated_env[@]}" \
  LD_LIBRARY_PATH="$prefix/$libftdi_rel" "$station" list >"$work/station.stdout" 2>"$work/station.stderr") ||
  status=$?
[ "$status" -eq 0 ] || fail "kalvane-station list exited with $status"
[ "$(grep -c '^I_DEVICE' "$work/station.stdout")" -eq 1 ] || fail "the chip is not listed once"
grep -q '^I_DEVICE index=0 type=FT2232H .*channels=2' "$work/station.stdout" || fail "the listing is not the chip's"
next=$(sed -n 's/^SN=\([^ ]*\).*/\1/p' "$settings")
station program
[ "$status" -eq 0 ] || fail "kalvane-station program exited with $status on an FT2232H"
emu show
case "$reply" in
  *"SerialNumber=$next Checksum=ok") ;;
  *) fail "the FT2232H holds '$reply', not $next" ;;
esac

say "passed"
