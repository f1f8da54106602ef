#!/usr/bin/env bash
# End-to-end test of the installed program as a real X11 window.
#
# Installs the build into a temporary prefix (the program, then the bench
# component), starts its own Xvfb, makes a bench with one FT232R with the
# installed ftdi-bench, and runs the installed kalvane on it with the bench
# folder on LD_LIBRARY_PATH. With --installed PREFIX it runs the program
# already installed there (a package's, /usr) and installs only the bench
# from the build. Then, with xdotool as the operator:
#   Enter            SaveInfo() programs J2000001: box "Information", Return
#   ReadInfo()       after the device's serial became X9000777: box "Error"
#                    (wrong prefix), Return
#   ReadInfo()       after the device's serial became J2000456: the counter
#                    takes 000456
#   close            WM_DELETE_WINDOW, as a window manager's close button
# and checks the device image, the production log and SN in the settings
# file after each step that changes them. A PNG of the window is kept in the
# artefact folder. Every wait has a deadline; the X server and the program
# are stopped on every way out. Needs Xvfb, xdotool and ImageMagick's import.
#
# usage: installed_window_test.sh --build DIR --bin-dir REL --share-dir REL
#          --udev-dir REL --bench-dir REL --close-window PROGRAM --artifacts DIR
#          [--installed PREFIX]
# (REL: folders relative to the install prefix)
set -euo pipefail

installed=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2 ;;
    --bin-dir) bin_rel=$2 ;;
    --share-dir) share_rel=$2 ;;
    --udev-dir) udev_rel=$2 ;;
    --installed) installed=$2 ;;
    --bench-dir) bench_rel=$2 ;;
    --close-window) close_window=$2 ;;
    --artifacts) artifacts=$2 ;;
    *) echo "installed_window_test: unknown argument $1" >&2; exit 2 ;;
  esac
  shift 2
done

here=$(cd "$(dirname "$0")" && pwd)
readonly here wait_seconds=15
readonly first_serial=J2000001 next_serial=J2000002 read_back_serial=J2000456 foreign_serial=X9000777
step="start"
work=""
xvfb_pid=""
app_pid=""

say() { printf 'e2e: %s\n' "$*"; }

begin() {
  step=$1
  say "$step"
}

# Ends a process of ours: TERM, then KILL after a few seconds.
stop() {
  local pid=$1 tries=30
  kill "$pid" 2>/dev/null || return 0
  while kill -0 "$pid" 2>/dev/null && [ $((tries -= 1)) -gt 0 ]; do sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

cleanup() {
  if [ -n "$app_pid" ]; then stop "$app_pid"; fi
  if [ -n "$xvfb_pid" ]; then stop "$xvfb_pid"; fi
  if [ -n "$work" ]; then rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

fail() {
  printf 'e2e: FAILED at step "%s": %s\n' "$step" "$*" >&2
  if [ -n "$work" ] && [ -s "$work/kalvane.stderr" ]; then
    echo "--- kalvane's stderr:" >&2
    cat "$work/kalvane.stderr" >&2
  fi
  exit 1
}

# Runs "$@" until it succeeds, at most wait_seconds; fails with `what`.
wait_until() {
  local what=$1
  shift
  local deadline=$((SECONDS + wait_seconds))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "timed out after ${wait_seconds}s waiting for $what"
    if [ -n "$app_pid" ] && ! kill -0 "$app_pid" 2>/dev/null; then
      fail "kalvane ended while waiting for $what"
    fi
    sleep 0.1
  done
}

# xdotool with a deadline of its own, so that no --sync can hang the test.
xdo() { timeout "$wait_seconds" xdotool "$@"; }

for tool in Xvfb xdotool import timeout; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps installs it)"
done
[ -x "$close_window" ] || fail "the close-window helper is not built ($close_window); it needs libx11-dev"

work=$(mktemp -d "${TMPDIR:-/tmp}/kalvane-e2e.XXXXXX")
mkdir -p "$artifacts"
prefix="$work/prefix"
bench_tool="$prefix/$bench_rel/ftdi-bench"
program="${installed:-$prefix}/$bin_rel/kalvane"

# ---- The install layout ---------------------------------------------------------

if [ -z "$installed" ]; then
  begin "install the default components"
  cmake --install "$build" --prefix "$work/default" >/dev/null || fail "cmake --install failed"
  [ -x "$work/default/$bin_rel/kalvane" ] || fail "no $bin_rel/kalvane"
  [ ! -e "$work/default/$bench_rel" ] || fail "the bench is installed by default"

  begin "install the kalvane component"
  cmake --install "$build" --prefix "$prefix" --component kalvane >/dev/null || fail "cmake --install kalvane failed"
  data_rel=$(dirname "$share_rel")
  for file in "$bin_rel/kalvane" "$data_rel/applications/kalvane.desktop" "$data_rel/icons/hicolor/scalable/apps/kalvane.svg" \
    "$share_rel/kalvane.ini.example" "$udev_rel/99-kalvane-ftdi.rules"; do
    [ -f "$prefix/$file" ] || fail "component kalvane lacks $file"
  done
  [ ! -e "$prefix/$bench_rel" ] || fail "component kalvane brings the bench"
fi
[ -x "$program" ] || fail "no program $program"

begin "install the bench component"
cmake --install "$build" --prefix "$prefix" --component bench >/dev/null || fail "cmake --install bench failed"
for file in libftd2xx.so libftchipid.so ftdi-bench; do
  [ -f "$prefix/$bench_rel/$file" ] || fail "component bench lacks $bench_rel/$file"
done

# ---- The X server, the bench, the settings and the program ----------------------------

begin "start Xvfb"
# Xvfb picks a free display number itself and writes it to the descriptor.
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

begin "start the installed kalvane"
mkdir -m 0700 "$work/runtime"
# LC_ALL: the C locale's short date and long time, "%m/%d/%y %H:%M:%S".
# DBUS_SESSION_BUS_ADDRESS: no session bus, so that nothing is shared with the
# machine or started on the X display for the program's run.
# ASAN_OPTIONS (sanitizer builds only): findings of system libraries on a real
# X server are suppressed; this file takes the place of any the caller named.
(cd "$line" && exec env LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/runtime" \
  DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-session-bus" \
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}suppressions=$here/x11_asan.supp" \
  LD_LIBRARY_PATH="$prefix/$bench_rel" "$program" -I kalvane.ini >"$work/kalvane.stdout" 2>"$work/kalvane.stderr") &
app_pid=$!
main_window_found() { window=$(xdotool search --onlyvisible --name '^Kalvane$' 2>/dev/null | head -n1) && [ -n "$window" ]; }
wait_until 'the window "Kalvane"' main_window_found
say "window $window"

# ---- Helpers over the running program --------------------------------------------------

# A box is any other visible top-level window with a title: without a window
# manager the program's windows are the root's children (the root itself has
# no name).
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

# Waits for a box, checks its title, and presses Return on it.
acknowledge_box() {
  local expected=$1
  wait_until "a box titled \"$expected\"" box_shown
  if [ "$box_title" != "$expected" ]; then
    picture "$box" kalvane-unexpected-box.png || true
    fail "expected a box titled \"$expected\", got \"$box_title\" (picture: $artifacts/kalvane-unexpected-box.png)"
  fi
  xdo windowfocus --sync "$box" || fail "cannot focus the box \"$expected\""
  xdo key Return || fail "cannot press Return"
  wait_until "the box \"$expected\" to close" no_box_shown
}

click_read_info() {
  # The ReadInfo() button spans 24..99 x 13..38 of the client area. The
  # server takes the move before the click; --sync would wait for ever when
  # the pointer is there already.
  xdo mousemove --window "$window" 60 25 click 1 || fail "cannot click ReadInfo()"
}

# Saves a PNG of window $1 as $2 in the artefact folder.
picture() { timeout "$wait_seconds" import -window "$1" "$artifacts/$2"; }

settings_serial() { sed -n 's/^SN=//p' "$settings"; }
settings_serial_is() { [ "$(settings_serial)" = "$1" ]; }

expect_device() {
  local shown
  shown=$("$bench_tool" show "$FTDI_BENCH" 0) || fail "ftdi-bench show failed"
  local field
  for field in "$@"; do
    grep -qxF "$field" <<<"$shown" || fail "the device image lacks '$field'; it shows:
$shown"
  done
}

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
"$close_window" "$window" || fail "cannot send WM_DELETE_WINDOW"
app_ended() { ! kill -0 "$app_pid" 2>/dev/null; }
deadline=$((SECONDS + wait_seconds))
while ! app_ended; do
  [ "$SECONDS" -lt "$deadline" ] || fail "kalvane did not end after WM_DELETE_WINDOW"
  sleep 0.1
done
status=0
wait "$app_pid" || status=$?
app_pid=""
[ "$status" -eq 0 ] || fail "kalvane ended with status $status"

begin "check the device, the log and the settings after closing"
expect_device "SerialNumber: \"$read_back_serial\"" 'Description: "Demo"' 'Checksum: ok'
[ "$(grep -c '^SN=' "$settings")" -eq 1 ] || fail "the settings file holds SN more than once"
settings_serial_is "$read_back_serial" ||
  fail "SN is '$(settings_serial)', not the serial read back, $read_back_serial"
grep -qx 'Prefix=J2' "$settings" || fail "the settings file lost Prefix"
[ "$(wc -l <"$log")" -eq 1 ] || fail "ReadInfo() or closing wrote to the log"

say "passed"
