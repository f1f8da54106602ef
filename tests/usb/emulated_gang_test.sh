#!/usr/bin/env bash
# The gang watcher on several FT232Rs emulated at the USB level on one bus:
# the build's kalvane-station with the build's libftdi1-based D2XX library. Three chips, each EEPROM word taking 2 ms to write: `watch
# --once` programs each with a serial of its own and logs each; a chip
# replugged afterwards comes back with its new identity and is skipped as
# programmed; a chip unplugged is no longer listed.
#
# usage: emulated_gang_test.sh --station FILE --libftdi-dir DIR --emulator FILE
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=emulated_ft232r.sh
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/emulated_ft232r.sh"

while [ $# -gt 0 ]; do
  case "$1" in
    --station) station=$2 ;;
    --libftdi-dir) libftdi_dir=$2 ;;
    --emulator) emulator=$2 ;;
    *) echo "emulated_gang_test: unknown argument $1" >&2; exit 2 ;;
  esac
  shift 2
done

readonly wait_seconds=20
readonly test_tag=gang-usb
work=""

cleanup() {
  stop_emulator
  if [ -n "$work" ]; then rm -rf "$work"; fi
}
trap cleanup EXIT

fail() {
  printf '%s: FAILED at step "%s": %s\n' "$test_tag" "$step" "$*" >&2
  for file in watch.stdout watch.stderr emulator.stderr; do
    if [ -n "$work" ] && [ -s "$work/$file" ]; then
      echo "--- $file:" >&2
      cat "$work/$file" >&2
    fi
  done
  exit 1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/kalvane-gang-usb.XXXXXX")

begin "three chips on one bus, 2 ms a word"
start_emulator "$emulator" 0xC0FFEE00 "$work"
emu add "$work/chip1.bin" 0xC0FFEE01 3
[ "$reply" = 1 ] || fail "add answered '$reply'"
emu add "$work/chip2.bin" 0xC0FFEE02 4
emu write-time 2000
make_line "$work"
run_watch() {
  (cd "$line" && env "${emulated_env[@]}" LD_LIBRARY_PATH="$libftdi_dir" \
    "$station" watch -I kalvane.ini --once --settle 0 --json >"$work/watch.stdout" 2>"$work/watch.stderr")
}

begin "watch --once programs every chip"
status=0
run_watch || status=$?
[ "$status" = 0 ] || fail "watch gave $status"
[ "$(grep -c '"code":"I_BOARD_DONE"' "$work/watch.stdout")" = 3 ] || fail "not three boards done"
for location in 0x3020000 0x3030000 0x3040000; do
  grep -q "\"code\":\"I_BOARD_DONE\",.*\"location\":\"$location\"" "$work/watch.stdout" || fail "no board done at $location"
done
[ "$(cut -f1 "$line/production.log" | sort -u | wc -l)" = 3 ] || fail "not three serials in the log"
serials=()
for chip in 0 1 2; do
  emu chip "$chip" show
  case "$reply" in *"Description=Demo board SerialNumber=J2"*"Checksum=ok") ;; *) fail "chip $chip: $reply" ;; esac
  serial=${reply#*SerialNumber=}
  serials+=("${serial%% *}")
done
[ "$(printf '%s\n' "${serials[@]}" | sort -u | wc -l)" = 3 ] || fail "a serial on two chips: ${serials[*]}"

begin "replugged with their new identity, unplugged: skipped, not listed"
emu chip 1 replug
emu chip 2 unplug
status=0
run_watch || status=$?
[ "$status" = 4 ] || fail "watch gave $status, expected 4 (every board skipped)"
[ "$(grep -c '"reason":"already-programmed"' "$work/watch.stdout")" = 2 ] || fail "not two boards skipped"
if grep -q '"location":"0x3040000"' "$work/watch.stdout"; then fail "the unplugged chip was listed"; fi
[ "$(wc -l <"$line/production.log")" = 3 ] || fail "the log changed"
say "passed"
