#!/usr/bin/env bash
# End-to-end test of the installed program as a real X11 window.
#
# Installs the build into a temporary prefix (the program, then the bench
# component), starts its own Xvfb, makes a bench with one FT232R with the
# installed ftdi-bench, and runs the installed kalvane on it with the bench
# folder on LD_LIBRARY_PATH. With --installed PREFIX it runs the program
# already installed there (a package's, /usr) and installs only the bench
# from the build. A first run without a description must paint the red
# warning; the main run, started with Qt's options -reverse -style fusion
# -title X among its parameters (which must change nothing), must paint no
# red. Then, with xdotool as the operator:
#   Enter            SaveInfo() programs J2000001: box "Information", Return
#   ReadInfo()       after the device's serial became X9000777: box "Error"
#                    (wrong prefix), Return
#   ReadInfo()       after the device's serial became J2000456: the counter
#                    takes 000456
#   close            WM_DELETE_WINDOW, as a window manager's close button
# and checks the device image, the production log and SN in the settings
# file after each step that changes them. PNGs of the window (warning shown,
# warning absent, after the clicks) are kept in the artefact folder. Every
# wait has a deadline; the X server and the program are stopped on every way
# out. Needs Xvfb, xdotool and ImageMagick's import and convert.
#
# usage: installed_window_test.sh --build DIR --bin-dir REL --share-dir REL
#          --udev-dir REL --bench-dir REL --close-window PROGRAM --artifacts DIR
#          [--installed PREFIX]
# (REL: folders relative to the install prefix)
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=x11_driver.sh
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/x11_driver.sh"

installed=""
while [ $# -gt 0 ]; do
  case "$1" in
    --share-dir) share_rel=$2 ;;
    --udev-dir) udev_rel=$2 ;;
    --installed) installed=$2 ;;
    --bench-dir) bench_rel=$2 ;;
    *) take_common_argument "$1" "$2" || { echo "installed_window_test: unknown argument $1" >&2; exit 2; } ;;
  esac
  shift 2
done

readonly wait_seconds=15
readonly first_serial=J2000001 next_serial=J2000002 read_back_serial=J2000456 foreign_serial=X9000777
step="start"
work=""

say() { printf 'e2e: %s\n' "$*"; }

begin() {
  step=$1
  say "$step"
}

fail() {
  printf 'e2e: FAILED at step "%s": %s\n' "$step" "$*" >&2
  show_program_stderr
  exit 1
}
on_exit end_session

require_tools Xvfb xdotool timeout import convert

work=$(mktemp -d "${TMPDIR:-/tmp}/kalvane-e2e.XXXXXX")
app_dir=$work
mkdir -p "$artifacts"
prefix="$work/prefix"
bench_tool="$prefix/$bench_rel/ftdi-bench"
program="${installed:-$prefix}/$bin_rel/kalvane"

# ---- The install layout ---------------------------------------------------------

if [ -z "$installed" ]; then
  begin "install the default components"
  install_build "$work/default"
  [ -x "$work/default/$bin_rel/kalvane" ] || fail "no $bin_rel/kalvane"
  [ ! -e "$work/default/$bench_rel" ] || fail "the bench is installed by default"

  begin "install the kalvane component"
  install_build "$prefix" kalvane
  data_rel=$(dirname "$share_rel")
  for file in "$bin_rel/kalvane" "$data_rel/applications/kalvane.desktop" "$data_rel/icons/hicolor/scalable/apps/kalvane.svg" \
    "$share_rel/kalvane.ini.example" "$udev_rel/99-kalvane-ftdi.rules"; do
    [ -f "$prefix/$file" ] || fail "component kalvane lacks $file"
  done
  [ ! -e "$prefix/$bench_rel" ] || fail "component kalvane brings the bench"
fi
[ -x "$program" ] || fail "no program $program"

begin "install the bench component"
install_build "$prefix" bench
for file in libftd2xx.so libftchipid.so ftdi-bench; do
  [ -f "$prefix/$bench_rel/$file" ] || fail "component bench lacks $bench_rel/$file"
done

# ---- The X server, the bench, the settings and the program ----------------------------

begin "start Xvfb"
start_xvfb
say "display $DISPLAY"

begin "make a bench with one FT232R"
export FTDI_BENCH="$work/bench"
"$bench_tool" init "$FTDI_BENCH" || fail "ftdi-bench init failed"
"$bench_tool" attach "$FTDI_BENCH" --type FT232R --location 0x1234 >/dev/null || fail "ftdi-bench attach failed"

line="$work/line"
mkdir -p "$line"
settings="$line/kalvane.ini"
log="$line/production.log"
printf '[Serial]\nPrefix=J2\nSN=%s\nLogFile=production.log\n[USB]\nDescription=Demo\nMaxPower=150\n' "$first_serial" >"$settings"

# Starts the installed kalvane in folder $1 with the parameters after it,
# with the bench folder on LD_LIBRARY_PATH, and waits for its window.
launch() {
  local folder=$1
  shift
  launch_program "$folder" LD_LIBRARY_PATH="$prefix/$bench_rel" "$program" "$@"
  say "window $window"
}

# Saves the window's picture as $1 in the artefact folder, once it has had a
# moment to paint, and sets red to its number of clearly red pixels (red at
# least 0xE0, green and blue below 0x40).
count_red_in_picture() {
  sleep 0.5 # only for the picture
  picture "$window" "$1" || fail "cannot take the window's picture"
  red=$(timeout "$wait_seconds" convert "$artifacts/$1" -depth 8 txt:- |
    grep -ciE '#[EF][0-9A-F][0-3][0-9A-F][0-3][0-9A-F]' || true)
  say "picture $artifacts/$1: $red red pixels"
}

expect_device() {
  local shown
  shown=$("$bench_tool" show "$FTDI_BENCH" 0) || fail "ftdi-bench show failed"
  local field
  for field in "$@"; do
    grep -qxF "$field" <<<"$shown" || fail "the device image lacks '$field'; it shows:
$shown"
  done
}

# ---- What the window paints --------------------------------------------------------------

begin "without a description the red warning is painted"
no_description="$work/no-description"
mkdir -p "$no_description"
printf '[Serial]\nSN=J2000001\n' >"$no_description/kalvane.ini"
launch "$no_description" -I kalvane.ini
count_red_in_picture kalvane-warning-shown.png
[ "$red" -gt 40 ] || fail "the missing description's warning is not painted red ($red red pixels)"
close_program

begin "start with Qt's options among the parameters"
launch "$line" -reverse -style fusion -title X -I kalvane.ini
count_red_in_picture kalvane-warning-absent.png
[ "$red" -eq 0 ] || fail "red is painted although the description is set ($red red pixels)"

# ---- SaveInfo() by Enter --------------------------------------------------------------

begin "press Enter: SaveInfo() has the focus"
xdo windowfocus --sync "$window" || fail "cannot focus the window"
before=$(date +%s)
xdo key Return || fail "cannot press Return"
acknowledge_box "Information"
# Storing the next serial is the click's last write.
wait_until "SN=$next_serial in the settings file" settings_serial_is "$next_serial"
after=$(date +%s)

begin "check the programmed device"
expect_device 'VendorId: 0x0403' 'ProductId: 0x6001' 'Manufacturer: "VORT"' 'Description: "Demo"' \
  "SerialNumber: \"$first_serial\"" 'MaxPower: 150' 'SerNumEnable: 1' 'Checksum: ok'

begin "check the production log"
[ -f "$log" ] || fail "no log file $log"
log_text=$(cat "$log"; printf .)
log_text=${log_text%.}
pattern="^$first_serial"$'\t([0-9]{2}/[0-9]{2}/[0-9]{2})( [0-9]{2}:[0-9]{2}:[0-9]{2})?\r\n$'
[[ $log_text =~ $pattern ]] || fail "the log is not one line '$first_serial<TAB>date time<CR><LF>': $(od -c "$log" | head -5)"
logged_time=${BASH_REMATCH[2]:- 00:00:00}
logged=$(date -d "${BASH_REMATCH[1]}$logged_time" +%s) || fail "the log's date-time does not parse"
if [ "$logged" -lt "$before" ] || [ "$logged" -gt "$after" ]; then
  fail "the log's date-time ${BASH_REMATCH[1]}$logged_time is not the moment of programming"
fi

# ---- ReadInfo() ---------------------------------------------------------------------------

begin "ReadInfo() of a serial without the prefix J2"
"$bench_tool" set-serial "$FTDI_BENCH" 0 "$foreign_serial" || fail "ftdi-bench set-serial failed"
click_read_info
acknowledge_box "Error"

begin "ReadInfo() of $read_back_serial"
"$bench_tool" set-serial "$FTDI_BENCH" 0 "$read_back_serial" || fail "ftdi-bench set-serial failed"
click_read_info
sleep 0.5 # only for the picture: the close below is queued after the click anyway
picture "$window" kalvane-window.png || fail "cannot take the window's picture"
say "picture $artifacts/kalvane-window.png"
box_shown && fail "an unexpected box \"$box_title\" is shown"

# ---- Close ---------------------------------------------------------------------------------

begin "close the window"
close_program

begin "check the device, the log and the settings after closing"
expect_device "SerialNumber: \"$read_back_serial\"" 'Description: "Demo"' 'Checksum: ok'
[ "$(grep -c '^SN=' "$settings")" -eq 1 ] || fail "the settings file holds SN more than once"
settings_serial_is "$read_back_serial" ||
  fail "SN is '$(settings_serial)', not the serial read back, $read_back_serial"
grep -qx 'Prefix=J2' "$settings" || fail "the settings file lost Prefix"
[ "$(wc -l <"$log")" -eq 1 ] || fail "ReadInfo() or closing wrote to the log"

say "passed"
