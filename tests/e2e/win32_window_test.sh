#!/usr/bin/env bash
# The native Windows window, kalvane.exe, under Wine on an Xvfb of its own:
# Wine draws the program's windows as X11 windows, which the X11 driver
# (x11_driver.sh) finds, clicks, types on and pictures. The bench DLLs
# (ftd2xx.dll, ftchipid.dll) stand beside kalvane.exe; the bench is made and
# inspected with ftdi-bench.exe under the same Wine.
#
#   tests/e2e/win32_window_test.sh --build DIR --artifacts DIR
#
# DIR is the mingw-w64 build (scripts/test-windows): bin/kalvane.exe and
# bench/. WINEPREFIX must name a prefix with a running wineserver (the
# script starts no server of its own, so each start of the program is
# quick). Its pure key rules are tests/win32/. It compiles the close-window helper (tests/e2e/close_window.c) for
# the host itself. A window that does not show fails the test. Needs Xvfb,
# xdotool, ImageMagick's import and convert, cc and libx11-dev.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=x11_driver.sh
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/x11_driver.sh"
# shellcheck source-path=SCRIPTDIR source=wine_test.sh
source "$(x11_driver_dir)/wine_test.sh"

wine_test_start win32-e2e "$@"

readonly wait_seconds=60 # Wine starts slowly on a loaded machine
readonly first_serial=J2000001 read_back_serial=J2000456
work=""

# Wine's DPI (LogPixels), set by one step and put back on every way out.
dpi_key='HKCU\Control Panel\Desktop'
dpi_set=""
cleanup() {
  end_session
  if [ -n "$dpi_set" ]; then "$wine64" reg delete "$dpi_key" /v LogPixels /f >/dev/null 2>&1 || true; fi
}
on_exit cleanup

make_work_folder
require_tools Xvfb xdotool timeout import convert
for file in bin/kalvane.exe bench/ftd2xx.dll bench/ftchipid.dll bench/ftdi-bench.exe; do
  [ -f "$build/$file" ] || fail "the build lacks $file"
done

expect_device() {
  local index=$1 shown field
  shift
  shown=$(bench show "$FTDI_BENCH" "$index" | tr -d '\r') || fail "ftdi-bench show failed"
  for field in "$@"; do
    grep -qxF "$field" <<<"$shown" || fail "device $index lacks '$field'; it shows:
$shown"
  done
}

# A line folder with the program, the bench DLLs (unless $2 is "no-driver")
# and the settings text $3.
new_line() {
  local folder="$work/$1"
  mkdir -p "$folder"
  cp "$build/bin/kalvane.exe" "$folder/"
  if [ "$2" != no-driver ]; then cp "$build/bench/ftd2xx.dll" "$build/bench/ftchipid.dll" "$folder/"; fi
  printf '%s' "$3" >"$folder/kalvane.ini"
  line=$folder
  settings="$folder/kalvane.ini"
  log="$folder/production.log"
}
launch() {
  launch_program "$line" LC_ALL=cs_CZ.UTF-8 "$wine64" kalvane.exe "$@"
  say "window $window"
}
count_red_in_picture() {
  sleep 1 # only for the picture
  picture "$window" "$1" || fail "cannot take the window's picture"
  red=$(timeout "$wait_seconds" convert "$artifacts/$1" -depth 8 txt:- |
    grep -ciE '#[EF][0-9A-F][0-3][0-9A-F][0-3][0-9A-F]' || true)
  say "picture $artifacts/$1: $red red pixels"
}
# client_size: the window's client area as WIDTHxHEIGHT (Wine's X11 window
# is the client area).
client_size() { xdotool getwindowgeometry "$window" | sed -n 's/^ *Geometry: //p'; }
# settings_hold LINE: the settings file holds LINE (its line ends are CR LF).
settings_hold() { tr -d '\r' <"$settings" | grep -qxF "$1"; }
log_lines() { if [ -f "$log" ]; then grep -c . "$log"; else echo 0; fi; }

begin "start Xvfb"
start_xvfb
export FTDI_BENCH="$work/bench"
bench init "$FTDI_BENCH" >/dev/null || fail "ftdi-bench init failed"
bench attach "$FTDI_BENCH" --type FT232R --location 0x1234 >/dev/null || fail "ftdi-bench attach failed"

begin "without the driver the program ends silently"
window=none
new_line no-driver no-driver $'[Serial]\r\nPrefix=J2\r\nSN=J2000001\r\n'
(cd "$line" && exec env LC_ALL=cs_CZ.UTF-8 "$wine64" kalvane.exe -I kalvane.ini >>"$app_dir/kalvane.stdout" 2>>"$app_dir/kalvane.stderr") &
app_pid=$!
seen=""
while kill -0 "$app_pid" 2>/dev/null; do
  # The window may show for a moment before it closes; a box may not.
  if box_shown && [ "$box_title" != Kalvane ]; then
    seen="$box_title"
    break
  fi
  sleep 0.05
done
[ -z "$seen" ] || fail "a box \"$seen\" is shown without the driver"
status=0
wait "$app_pid" || status=$?
app_pid=""
[ "$status" -eq 0 ] || fail "kalvane ended with status $status without the driver"
settings_hold 'SN=J2000001' || fail "the settings file changed without the driver"

begin "without a description the red warning is painted"
new_line no-description driver $'[Serial]\r\nPrefix=J2\r\nSN=J2000001\r\n'
started=$(date +%s%N)
launch -I kalvane.ini
say "window shown after $((($(date +%s%N) - started) / 1000000)) ms"
count_red_in_picture kalvane-win32-warning-shown.png
[ "$red" -gt 40 ] || fail "the missing description's warning is not painted red ($red red pixels)"
warning_red_at_96_dpi=$red
close_program

begin "with a description nothing is red"
new_line line driver $'[Serial]\r\nPrefix=J2\r\nSN=J2000001\r\nLogFile=production.log\r\n[USB]\r\nDescription=Demo\r\nMaxPower=150\r\n'
launch -I kalvane.ini
count_red_in_picture kalvane-win32-window.png
[ "$red" -eq 0 ] || fail "red is painted although the description is set ($red red pixels)"
[ "$(client_size)" = 359x123 ] || fail "the client area is $(client_size) at 96 DPI, not 359x123"

begin "Enter clicks SaveInfo()"
xdo windowfocus --sync "$window" || fail "cannot focus the window"
xdo key Return || fail "cannot press Return"
acknowledge_box "Information"
wait_until "SN=J2000002 in the settings file" settings_hold 'SN=J2000002'
expect_device 0 'Description: "Demo"' "SerialNumber: \"$first_serial\"" 'MaxPower: 150' 'Checksum: ok'
grep -q "^$first_serial"$'\t' "$log" || fail "no log line for $first_serial: $(od -c "$log" | head -5)"

begin "a click on SaveInfo() programs the next device"
bench detach "$FTDI_BENCH" 0 >/dev/null || fail "ftdi-bench detach failed"
bench attach "$FTDI_BENCH" --type FT232R --location 0x1235 >/dev/null || fail "ftdi-bench attach failed"
click_save_info
acknowledge_box "Information"
wait_until "SN=J2000003 in the settings file" settings_hold 'SN=J2000003'
expect_device 0 'SerialNumber: "J2000002"' 'Checksum: ok'
[ "$(log_lines)" -eq 2 ] || fail "the log holds $(log_lines) lines, not 2"

begin "a failed programming shows its error box"
bench detach "$FTDI_BENCH" 0 >/dev/null || fail "ftdi-bench detach failed"
bench attach "$FTDI_BENCH" --type FT232R --location 0x1236 >/dev/null || fail "ftdi-bench attach failed"
bench fault "$FTDI_BENCH" 0 FT_EE_Program 12 --once >/dev/null || fail "ftdi-bench fault failed" # FT_EEPROM_WRITE_FAILED
click_save_info
wait_for_box "Error"
picture "$box" kalvane-win32-program-error.png || fail "cannot take the box's picture"
acknowledge_box "Error"
[ "$(log_lines)" -eq 2 ] || fail "a failed programming wrote to the log"

begin "ReadInfo() takes the device's serial"
bench set-serial "$FTDI_BENCH" 0 "$read_back_serial" >/dev/null || fail "ftdi-bench set-serial failed"
click_read_info
sleep 1
box_shown && acknowledge_box "$box_title" # a device just programmed warns first
sleep 1
box_shown && fail "an unexpected box \"$box_title\" is shown"

begin "a read-only settings file keeps the window open at close"
chmod a-w "$settings"
"$close_window" "$window" || fail "cannot send WM_DELETE_WINDOW"
# The escaped error's box is titled with the program's name.
wait_for_box "kalvane"
picture "$box" kalvane-win32-store-error.png || fail "cannot take the box's picture"
acknowledge_box "kalvane"
kill -0 "$app_pid" 2>/dev/null || fail "the window closed although the counter was not stored"
main_window_found || fail "the window is gone although the counter was not stored"
chmod u+w "$settings"

begin "close stores the counter"
close_program
settings_hold "SN=$read_back_serial" || fail "SN is not $read_back_serial: $(tr -d '\r' <"$settings")"
[ "$(log_lines)" -eq 2 ] || fail "ReadInfo() or closing wrote to the log"

begin "kill while \"Programování OK\" is up"
new_line kill driver $'[Serial]\r\nPrefix=J2\r\nSN=J2000100\r\nLogFile=production.log\r\n[USB]\r\nDescription=Demo\r\n'
bench detach "$FTDI_BENCH" 0 >/dev/null || fail "ftdi-bench detach failed"
bench attach "$FTDI_BENCH" --type FT232R --location 0x1237 >/dev/null || fail "ftdi-bench attach failed"
launch -I kalvane.ini
click_save_info
wait_for_box "Information"
kill -KILL "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""
expect_device 0 'SerialNumber: "J2000100"'
settings_hold 'SN=J2000100' && fail "the settings still offer J2000100, which a device now carries"

begin "at 144 DPI the window, its controls and fonts are half as large again"
dpi_set=yes
run_wine reg add "$dpi_key" /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1 || fail "cannot set Wine's DPI"
new_line dpi144 driver $'[Serial]\r\nPrefix=J2\r\nSN=J2000001\r\n'
launch -I kalvane.ini
# The missing description's warning, in 12-point letters, is the widest text.
count_red_in_picture kalvane-win32-144dpi.png
[ "$(client_size)" = 539x185 ] || fail "the client area is $(client_size) at 144 DPI, not 539x185"
# 2.25 times the area at 96 DPI, less the letters' softer edges.
[ "$red" -gt $((2 * warning_red_at_96_dpi)) ] ||
  fail "the warning's letters are not larger at 144 DPI ($red red pixels, $warning_red_at_96_dpi at 96 DPI)"
close_program
run_wine reg delete "$dpi_key" /v LogPixels /f >/dev/null 2>&1 || fail "cannot put Wine's DPI back"
dpi_set=""

say "passed"
