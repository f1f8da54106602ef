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
#   dropping off the bus, a word read back wrong): box "Error" each time, no
#   log line, no good image (each failed serial stays reserved);
#   SaveInfo() on a chip as the factory ships it: box "Information", the
#   image holds the serial, the log line carries the emulated chip ID, the
#   counter advances;
#   re-plug, ReadInfo(): the counter takes the serial read back from the chip.
# Every wait has a deadline; the X server, the emulator and the program are
# stopped on every way out. Needs Xvfb and xdotool.
#
# usage: emulated_window_test.sh --build DIR --bin-dir REL --libftdi-dir REL
#          --line-program FILE --emulator FILE --close-window PROGRAM --artifacts DIR
set -euo pipefail

while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2 ;;
    --bin-dir) bin_rel=$2 ;;
    --libftdi-dir) libftdi_rel=$2 ;;
    --line-program) line_program=$2 ;;
    --emulator) emulator=$2 ;;
    --close-window) close_window=$2 ;;
    --artifacts) artifacts=$2 ;;
    *) echo "emulated_window_test: unknown argument $1" >&2; exit 2 ;;
  esac
  shift 2
done

readonly wait_seconds=20 chip_id=C0FFEE42
step="start"
work=""
xvfb_pid=""
app_pid=""
emulator_pid=""

say() { printf 'e2e-usb: %s\n' "$*"; }
begin() { step=$1; say "$step"; }

stop() {
  local pid=$1 tries=30
  kill "$pid" 2>/dev/null || return 0
  while kill -0 "$pid" 2>/dev/null && [ $((tries -= 1)) -gt 0 ]; do sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

cleanup() {
  if [ -n "$app_pid" ]; then stop "$app_pid"; fi
  if [ -n "$emulator_pid" ]; then
    echo quit >&"${EMU[1]}" 2>/dev/null || true
    local tries=50
    while kill -0 "$emulator_pid" 2>/dev/null && [ $((tries -= 1)) -gt 0 ]; do sleep 0.1; done
    stop "$emulator_pid"
  fi
  if [ -n "$xvfb_pid" ]; then stop "$xvfb_pid"; fi
  if [ -n "$work" ]; then rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

fail() {
  printf 'e2e-usb: FAILED at step "%s": %s\n' "$step" "$*" >&2
  local file
  for file in kalvane.stderr emulator.stderr; do
    if [ -n "$work" ] && [ -s "$work/$file" ]; then
      echo "--- $file:" >&2
      cat "$work/$file" >&2
    fi
  done
  exit 1
}

wait_until() {
  local what=$1
  shift
  local deadline=$((SECONDS + wait_seconds))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "timed out after ${wait_seconds}s waiting for $what"
    if [ -n "$app_pid" ] && ! kill -0 "$app_pid" 2>/dev/null; then fail "kalvane ended while waiting for $what"; fi
    sleep 0.1
  done
}

xdo() { timeout "$wait_seconds" xdotool "$@"; }

for tool in Xvfb xdotool timeout; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps installs it)"
done
[ -x "$close_window" ] || fail "the close-window helper is not built ($close_window); it needs libx11-dev"

work=$(mktemp -d "${TMPDIR:-/tmp}/kalvane-e2e-usb.XXXXXX")
mkdir -p "$artifacts"
prefix="$work/prefix"

begin "install the kalvane and libftdi components"
cmake --install "$build" --prefix "$prefix" --component kalvane >/dev/null || fail "cmake --install kalvane failed"
cmake --install "$build" --prefix "$prefix" --component libftdi >/dev/null || fail "cmake --install libftdi failed"
for file in libftd2xx.so libftchipid.so; do
  [ -f "$prefix/$libftdi_rel/$file" ] || fail "component libftdi lacks $libftdi_rel/$file"
done
cp "$line_program" "$prefix/$bin_rel/kalvane"

begin "start Xvfb"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.stderr" &
xvfb_pid=$!
display_written() {
  [ -s "$work/display" ] && return 0
  kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb ended: $(cat "$work/xvfb.stderr")"
  return 1
}
wait_until "Xvfb's display number" display_written
DISPLAY=":$(head -n1 "$work/display")"
export DISPLAY

begin "start the emulated FT232R"
coproc EMU { exec "$emulator" "$work/eeprom.bin" "0x$chip_id" 2>"$work/emulator.stderr"; }
emulator_pid=$EMU_PID
read -r -t "$wait_seconds" -u "${EMU[0]}" announced || fail "the emulator did not start"
umockdev_dir=${announced#UMOCKDEV_DIR=}
[ -d "$umockdev_dir" ] || fail "the emulator announced '$announced'"
# Sends one command to the emulator; its answer is in $reply.
emu() {
  echo "$*" >&"${EMU[1]}"
  read -r -t "$wait_seconds" -u "${EMU[0]}" reply || fail "the emulator did not answer '$*'"
  case "$reply" in error*) fail "emulator: $reply" ;; esac
}

line="$work/line"
mkdir -p "$line"
settings="$line/kalvane.ini"
log="$line/production.log"
printf '[Serial]\nPrefix=J2\nSN=J2000001\nLogFile=production.log\n[USB]\nDescription=Demo board\nMaxPower=150\nSpecialOptions=STORECHIPID\n' >"$settings"
cp "$prefix/$libftdi_rel/libftchipid.so" "$line/"

begin "start the installed kalvane on the emulated chip"
mkdir -m 0700 "$work/runtime"
(cd "$line" && exec env LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/runtime" \
  DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-session-bus" \
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0:suppressions=$(dirname "$0")/../e2e/x11_asan.supp" \
  UMOCKDEV_DIR="$umockdev_dir" LD_PRELOAD=libumockdev-preload.so.0 \
  LD_LIBRARY_PATH="$prefix/$libftdi_rel" "$prefix/$bin_rel/kalvane" -I kalvane.ini >"$work/kalvane.stdout" 2>"$work/kalvane.stderr") &
app_pid=$!
main_window_found() { window=$(xdotool search --onlyvisible --name '^Kalvane$' 2>/dev/null | head -n1) && [ -n "$window" ]; }
wait_until 'the window "Kalvane"' main_window_found

box=""
box_title=""
box_shown() {
  local id
  for id in $(xdotool search --onlyvisible --maxdepth 1 --name . 2>/dev/null); do
    if [ "$id" != "$window" ]; then
      box=$id
      box_title=$(xdotool getwindowname "$id")
      return 0
    fi
  done
  return 1
}
no_box_shown() { ! box_shown; }
acknowledge_box() {
  local expected=$1
  wait_until "a box titled \"$expected\"" box_shown
  [ "$box_title" = "$expected" ] || fail "expected a box titled \"$expected\", got \"$box_title\""
  xdo windowfocus --sync "$box" || fail "cannot focus the box \"$expected\""
  xdo key Return || fail "cannot press Return"
  wait_until "the box \"$expected\" to close" no_box_shown
}
save_info() {
  xdo windowfocus --sync "$window" || fail "cannot focus the window"
  xdo key Return || fail "cannot press Return"
}
settings_serial() { sed -n 's/^SN=//p' "$settings"; }
settings_serial_is() { [ "$(settings_serial)" = "$1" ]; }
expect_image() {
  emu show
  [ "$reply" = "$1" ] || fail "the chip holds '$reply', expected '$1'"
}

# ---- Failures: box "Error", nothing programmed or logged ------------------------------------------

for fault in "stall 17" "drop 9" "mismatch 4"; do
  begin "SaveInfo() with the fault '$fault'"
  emu factory
  emu fault "$fault"
  save_info
  acknowledge_box "Error"
  [ ! -s "$log" ] || fail "a failed programming wrote the log: $(cat "$log")"
  emu show
  case "$reply" in *SerialNumber=J2000001*Checksum=ok) fail "a failed programming left a good image: $reply" ;; esac
done

# ---- SaveInfo() ---------------------------------------------------------------------------

begin "SaveInfo() programs the chip"
emu factory
emu reset-transfers
save_info
# The box comes only after the record is durable: the log line appended and
# the next serial stored.
acknowledge_box "Information"
emu show
serial=$(sed -n 's/.*SerialNumber=\([^ ]*\).*/\1/p' <<<"$reply")
[[ $serial =~ ^J2[0-9]{6}$ ]] || fail "the chip holds no serial of the line: $reply"
next=$(printf 'J2%06d' $((10#${serial#J2} + 1)))
settings_serial_is "$next" || fail "SN is '$(settings_serial)' after programming $serial, not $next"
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
xdo mousemove --window "$window" 60 25 click 1 || fail "cannot click ReadInfo()"
sleep 0.5
box_shown && fail "an unexpected box \"$box_title\" is shown"
timeout "$wait_seconds" import -window "$window" "$artifacts/kalvane-usb-window.png" 2>/dev/null || true

begin "close the window"
"$close_window" "$window" || fail "cannot send WM_DELETE_WINDOW"
deadline=$((SECONDS + wait_seconds))
while kill -0 "$app_pid" 2>/dev/null; do
  [ "$SECONDS" -lt "$deadline" ] || fail "kalvane did not end after WM_DELETE_WINDOW"
  sleep 0.1
done
status=0
wait "$app_pid" || status=$?
app_pid=""
[ "$status" -eq 0 ] || fail "kalvane ended with status $status"
settings_serial_is "$serial" || fail "SN is '$(settings_serial)', not the serial read back from the chip, $serial"
[ "$(wc -l <"$log")" -eq 1 ] || fail "ReadInfo() or closing wrote to the log"

say "passed"
