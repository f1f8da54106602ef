#!/usr/bin/env bash
# End-to-end test of the installed program on an FT232R emulated at the USB
# level: libusb and libftdi1 run unchanged between the program and the
# emulated device files.
#
# Installs the program and the libftdi component into a temporary prefix,
# puts the line's build of the program (the same sources accepting the
# libftdi1-based chip-ID library) in place of bin/kalvane, starts Xvfb and
# the ft232r-emulator, and runs the installed kalvane as a real window with
# lib/kalvane-libftdi on LD_LIBRARY_PATH and libumockdev-preload loaded.
# With xdotool as the operator:
#   three SaveInfo() clicks that fail (USB error on the 17th write, the chip
#   dropping off the bus, a word read back wrong), on the genuine chip's
#   model and on the clone's: box "Error" each time, no log line, no good
#   image (each failed serial stays reserved);
#   the rest on the genuine chip's model:
#   SaveInfo() on a chip as the factory ships it: box "Information", the
#   image holds the serial, the log line carries the emulated chip ID, the
#   counter advances, and ftdi_sio is bound to the chip before and after the
#   click (which reads the chip ID too);
#   re-plug, ReadInfo(): after the warning that it lies below the stored
#     counter, the counter takes the serial read back from the chip; the
#     close says it does not store that lower counter, and SN stays.
# Every wait has a deadline; the X server, the emulator and the program are
# stopped on every way out. Needs Xvfb and xdotool.
#
# usage: emulated_window_test.sh --build DIR --bin-dir REL --libftdi-dir REL
#          --line-program FILE --emulator FILE --close-window PROGRAM --artifacts DIR
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../e2e/x11_driver.sh
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/../e2e/x11_driver.sh"
# shellcheck source-path=SCRIPTDIR source=emulated_ft232r.sh
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/emulated_ft232r.sh"

while [ $# -gt 0 ]; do
  case "$1" in
    --libftdi-dir) libftdi_rel=$2 ;;
    --line-program) line_program=$2 ;;
    --emulator) emulator=$2 ;;
    *) take_common_argument "$1" "$2" || { echo "emulated_window_test: unknown argument $1" >&2; exit 2; } ;;
  esac
  shift 2
done

readonly wait_seconds=20 chip_id=C0FFEE42
readonly test_tag=e2e-usb
work=""

cleanup() {
  end_program
  stop_emulator
  end_session
}
on_exit cleanup

fail() {
  printf '%s: FAILED at step "%s": %s\n' "$test_tag" "$step" "$*" >&2
  show_program_stderr
  if [ -n "$work" ] && [ -s "$work/emulator.stderr" ]; then
    echo "--- the emulator's stderr:" >&2
    cat "$work/emulator.stderr" >&2
  fi
  exit 1
}

require_tools Xvfb xdotool timeout

work=$(mktemp -d "${TMPDIR:-/tmp}/kalvane-e2e-usb.XXXXXX")
app_dir=$work
mkdir -p "$artifacts"
prefix="$work/prefix"

begin "install the kalvane and libftdi components"
install_build "$prefix" kalvane
install_build "$prefix" libftdi
for file in libftd2xx.so libftchipid.so; do
  [ -f "$prefix/$libftdi_rel/$file" ] || fail "component libftdi lacks $libftdi_rel/$file"
done
cp "$line_program" "$prefix/$bin_rel/kalvane"

begin "start Xvfb"
start_xvfb

begin "start the emulated FT232R"
start_emulator "$emulator" "0x$chip_id" "$work"
make_line "$work" SpecialOptions=STORECHIPID
log="$line/production.log"
cp "$prefix/$libftdi_rel/libftchipid.so" "$line/"

begin "start the installed kalvane on the emulated chip"
launch_program "$line" "${emulated_env[@]}" LD_LIBRARY_PATH="$prefix/$libftdi_rel" "$prefix/$bin_rel/kalvane" -I kalvane.ini

# SaveInfo() is the window's default button: Return presses it.
save_info() { press_return "$window" "the window"; }
expect_image() {
  emu show
  [ "$reply" = "$1" ] || fail "the chip holds '$reply', expected '$1'"
}

# ---- Failures: box "Error", nothing programmed or logged ------------------------------------------

for model in clone genuine; do
  emu model "$model"
  for fault in "stall 17" "drop 9" "mismatch 4"; do
    begin "SaveInfo() on the $model chip with the fault '$fault'"
    emu factory
    emu fault "$fault"
    save_info
    acknowledge_box "Error"
    [ ! -s "$log" ] || fail "a failed programming wrote the log: $(cat "$log")"
    emu show
    case "$reply" in *SerialNumber=J2000001*Checksum=ok) fail "a failed programming left a good image: $reply" ;; esac
  done
done

# ---- SaveInfo() ---------------------------------------------------------------------------

begin "SaveInfo() programs the chip"
emu factory
emu reset-transfers
emu driver
[ "$reply" = ftdi_sio ] || fail "ftdi_sio is not bound to the chip before the click: $reply"
save_info
# The box comes only after the record is durable: the log line appended and
# the next serial stored.
acknowledge_box "Information"
emu show
serial=$(sed -n 's/.*SerialNumber=\([^ ]*\).*/\1/p' <<<"$reply")
[[ $serial =~ ^J2[0-9]{6}$ ]] || fail "the chip holds no serial of the line: $reply"
next=$(printf 'J2%06d' $((10#${serial#J2} + 1)))
settings_serial_is "$next" || fail "SN is '$(settings_serial)' after programming $serial, not $next"
emu driver
[ "$reply" = ftdi_sio ] || fail "the click left the chip without ftdi_sio: $reply"
emu transfers
say "control transfers of the click: $reply"
expect_image "VendorId=0x0403 ProductId=0x6001 Description=Demo board SerialNumber=$serial Checksum=ok"
log_text=$(cat "$log"; printf .)
log_text=${log_text%.}
pattern="^$serial"$'\t[0-9]{2}/[0-9]{2}/[0-9]{2}( [0-9]{2}:[0-9]{2}:[0-9]{2})?\t'"$chip_id"$'\r\n$'
[[ $log_text =~ $pattern ]] || fail "the log is not one line '$serial<TAB>date<TAB>$chip_id<CR><LF>': $(od -c "$log" | head -5)"

# ---- Re-plug, ReadInfo() ---------------------------------------------------------------------

begin "re-plug, ReadInfo() reads the serial back"
emu replug
click_read_info
# The chip's serial lies below the stored next one: the operator is warned
# before the counter takes it.
acknowledge_box "Warning"
picture "$window" kalvane-usb-window.png 2>/dev/null || true

begin "close the window"
request_close
# The series never runs backwards: the lower counter is not stored.
acknowledge_box "Warning"
wait_program_ended
settings_serial_is "$next" || fail "SN is '$(settings_serial)', not the stored next serial $next"
[ "$(wc -l <"$log")" -eq 1 ] || fail "ReadInfo() or closing wrote to the log"

say "passed"
