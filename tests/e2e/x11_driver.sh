# shellcheck shell=bash disable=SC2154,SC2034 # variables shared with the sourcing script (below)
# Drives the installed program as a real X11 window for the end-to-end test
# scripts: their own Xvfb, the program's launch environment, its window and
# message boxes, keys, clicks and pictures, and the cleanup. Source it from
# bash; sourcing only defines functions.
#
# The sourcing script provides (take_common_argument sets the first four
# from its arguments):
#   build             the build folder (for install_build)
#   bin_rel           the program's folder relative to an install prefix (for
#                     the script)
#   close_window      the close-window helper (sends WM_DELETE_WINDOW)
#   artifacts         the folder for pictures (empty: no picture of an
#                     unexpected box)
#   fail MESSAGE      reports a failure and exits (never returns); every
#                     helper here that cannot do its job calls it
#   wait_seconds      the deadline of every wait here, in seconds
#   work              the test's private temporary folder
#   app_dir           the folder for the program's runtime folder and its
#                     output, kalvane.stdout and kalvane.stderr (appended)
#   settings          the line's settings file (for settings_serial)
# The helpers set:
#   DISPLAY, xvfb_pid   start_xvfb
#   app_pid, window     launch_program (app_pid is empty while none runs)
#   box, box_title      box_shown: the box found last
#   acknowledged_box    acknowledge_box: the box it pressed Return on

# take_common_argument OPTION VALUE: takes one of the arguments that every
# window test gets (kalvane_add_window_test in tests/e2e/CMakeLists.txt):
# --build DIR, --bin-dir REL, --close-window PROGRAM or --artifacts DIR, and
# sets build, bin_rel, close_window or artifacts. Returns 1 for any other
# OPTION.
take_common_argument() {
  case "$1" in
    --build) build=$2 ;;
    --bin-dir) bin_rel=$2 ;;
    --close-window) close_window=$2 ;;
    --artifacts) artifacts=$2 ;;
    *) return 1 ;;
  esac
}

# ---- Processes and waits ----------------------------------------------------------------

# end_process PID: ends a process of ours with TERM, then KILL after 3 s,
# and reaps it. Returns 0, also when it had ended already.
end_process() {
  local pid=$1 tries=30
  if kill "$pid" 2>/dev/null; then
    while kill -0 "$pid" 2>/dev/null && [ $((tries -= 1)) -gt 0 ]; do sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
  fi
  wait "$pid" 2>/dev/null || true
}

# end_program: ends the program if one runs (end_process) and clears
# app_pid.
end_program() {
  if [ -n "${app_pid:-}" ]; then end_process "$app_pid"; fi
  app_pid=""
}

# end_session: the EXIT cleanup: ends the program and Xvfb, and removes the
# work folder.
end_session() {
  end_program
  if [ -n "${xvfb_pid:-}" ]; then end_process "$xvfb_pid"; fi
  xvfb_pid=""
  if [ -n "${work:-}" ]; then rm -rf "$work"; fi
}

# on_exit CLEANUP: runs the function CLEANUP on every way out of the script;
# INT, TERM and HUP end the script with status 1 through it.
on_exit() {
  trap -- "$1" EXIT
  trap 'exit 1' INT TERM HUP
}

# wait_until WHAT COMMAND [ARGUMENTS...]: runs COMMAND every 0.05 s until it
# succeeds, then returns 0. Fails "timed out after Ns waiting for WHAT" at
# the deadline, and "kalvane ended while waiting for WHAT" as soon as the
# program (app_pid, when set) has ended.
wait_until() {
  local what=$1
  shift
  local deadline=$((SECONDS + wait_seconds))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "timed out after ${wait_seconds}s waiting for $what"
    if [ -n "${app_pid:-}" ] && ! kill -0 "$app_pid" 2>/dev/null; then
      fail "kalvane ended while waiting for $what"
    fi
    sleep 0.05
  done
}

# require_tools TOOL...: fails naming the first TOOL that is not installed,
# or the close-window helper if it is not built.
require_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps installs it)"
  done
  [ -x "$close_window" ] || fail "the close-window helper is not built ($close_window); it needs libx11-dev"
}

# install_build PREFIX [COMPONENT]: installs the build (all default
# components, or COMPONENT) into PREFIX; fails when cmake --install does.
install_build() {
  cmake --install "$build" --prefix "$1" ${2:+--component "$2"} >/dev/null ||
    fail "cmake --install${2:+ $2} failed"
}

# ---- The X server and the program ---------------------------------------------------------

# start_xvfb: starts Xvfb on a free display of its own choosing (it writes
# the number to a descriptor), waits for the number and exports DISPLAY.
# Fails with Xvfb's stderr when it ends first. -noreset: the program may be
# started many times, and a server that resets when its last client goes
# refuses connections meanwhile.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.stderr" &
  xvfb_pid=$!
  wait_until "Xvfb's display number" xvfb_display_written
  DISPLAY=":$(head -n1 "$work/display")"
  export DISPLAY
}
xvfb_display_written() {
  [ -s "$work/display" ] && return 0
  kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb ended: $(cat "$work/xvfb.stderr")"
  return 1
}

# launch_program FOLDER [NAME=VALUE...] COMMAND [ARGUMENTS...]: starts
# COMMAND (the program, or a command that runs it) in FOLDER in the
# background, sets app_pid, and waits for the window "Kalvane" (sets window).
# Fails when the program ends first or the window does not show in time.
# env runs COMMAND with this launch environment and then the NAME=VALUEs:
#   LC_ALL=C.UTF-8: the C locale's short date and long time,
#     "%m/%d/%y %H:%M:%S".
#   QT_QPA_PLATFORM=xcb chooses the platform: Qt's own options on the
#     command line are the operator's parameters and change nothing.
#   XDG_RUNTIME_DIR: $app_dir/runtime, made if missing, with mode 0700.
#   DBUS_SESSION_BUS_ADDRESS: no session bus, so that nothing is shared with
#     the machine or started on the X display for the program's run.
#   ASAN_OPTIONS (sanitizer builds only): the caller's, plus x11_asan.supp,
#     which suppresses findings of system libraries on a real X server; the
#     file takes the place of any suppressions the caller named.
launch_program() {
  local folder=$1 suppressions
  shift
  suppressions="$(x11_driver_dir)/x11_asan.supp"
  mkdir -p "$app_dir/runtime"
  chmod 0700 "$app_dir/runtime"
  (cd "$folder" && exec env LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$app_dir/runtime" \
    DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-session-bus" \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}suppressions=$suppressions" \
    "$@" >>"$app_dir/kalvane.stdout" 2>>"$app_dir/kalvane.stderr") &
  app_pid=$!
  wait_until 'the window "Kalvane"' main_window_found
}
# A window named in other_windows (another instance's main window, when a
# test runs two) is neither found as the main window nor taken for a box.
main_window_found() {
  window=$(xdotool search --onlyvisible --name '^Kalvane$' 2>/dev/null | grep -vxF -e "${other_windows:-none}" |
    head -n1) && [ -n "$window" ]
}
x11_driver_dir() { (cd "$(dirname "${BASH_SOURCE[0]}")" && pwd); }

# close_program: closes the window as a window manager's close button does
# (WM_DELETE_WINDOW) and waits for the program to end; fails unless it ends
# in time with status 0. Clears app_pid.
close_program() {
  request_close
  wait_program_ended
}

# request_close: asks the window to close (WM_DELETE_WINDOW), as the
# title bar's close button does; a box at the close may follow.
request_close() { "$close_window" "$window" || fail "cannot send WM_DELETE_WINDOW"; }

# wait_program_ended: waits for the program to end by itself with status 0.
wait_program_ended() {
  local deadline=$((SECONDS + wait_seconds))
  while kill -0 "$app_pid" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || fail "kalvane did not end after WM_DELETE_WINDOW"
    sleep 0.05
  done
  local status=0
  wait "$app_pid" || status=$?
  app_pid=""
  [ "$status" -eq 0 ] || fail "kalvane ended with status $status"
}

# show_program_stderr: copies what the program wrote to its stderr, if
# anything, to the script's stderr (for a failure report).
show_program_stderr() {
  if [ -n "${app_dir:-}" ] && [ -s "$app_dir/kalvane.stderr" ]; then
    echo "--- kalvane's stderr:" >&2
    cat "$app_dir/kalvane.stderr" >&2
  fi
}

# ---- The operator's hands ---------------------------------------------------------------------

# xdo ARGUMENTS...: xdotool with the deadline, so that no --sync can hang
# the test. Returns xdotool's status (124 on timeout).
xdo() { timeout "$wait_seconds" xdotool "$@"; }

# press_return WINDOW WHAT: focuses WINDOW and presses Return on it; fails
# naming WHAT when either cannot be done.
press_return() {
  xdo windowfocus --sync "$1" || fail "cannot focus $2"
  xdo key Return || fail "cannot press Return on $2"
}

# click_read_info, click_save_info: click the buttons "ReadInfo()" (24..99 x
# 13..38 of the client area) and "SaveInfo()" (24..99 x 45..70). The server
# takes the move before the click; --sync would wait for ever when the
# pointer is there already.
click_read_info() { xdo mousemove --window "$window" 60 25 click 1 || fail "cannot click ReadInfo()"; }
click_save_info() { xdo mousemove --window "$window" 60 57 click 1 || fail "cannot click SaveInfo()"; }

# picture WINDOW NAME: saves a PNG of WINDOW as NAME in the artefact folder;
# returns import's status (124 on timeout).
picture() { timeout "$wait_seconds" import -window "$1" "$artifacts/$2"; }

# ---- Message boxes ----------------------------------------------------------------------------

# box_shown: returns 0 and sets box and box_title when a box is shown. A box
# is any visible top-level window with a title other than the main window:
# without a window manager the program's windows are the root's children
# (the root itself has no name). A window that goes before its title is read
# does not count.
box_shown() {
  local id
  for id in $(xdotool search --onlyvisible --maxdepth 1 --name . 2>/dev/null); do
    if [ "$id" != "$window" ] && [ "$id" != "${other_windows:-}" ]; then
      box=$id
      box_title=$(xdotool getwindowname "$id" 2>/dev/null) || continue
      return 0
    fi
  done
  return 1
}
no_box_shown() { ! box_shown; }

# wait_for_box TITLE: waits for a box (wait_until) and fails unless it is
# titled TITLE, keeping a picture of the unexpected box in the artefact
# folder when there is one.
wait_for_box() {
  local expected=$1
  wait_until "a box titled \"$expected\"" box_shown
  [ "$box_title" != "$expected" ] || return 0
  if [ -n "${artifacts:-}" ] && picture "$box" kalvane-unexpected-box.png; then
    fail "expected a box titled \"$expected\", got \"$box_title\" (picture: $artifacts/kalvane-unexpected-box.png)"
  fi
  fail "expected a box titled \"$expected\", got \"$box_title\""
}

# acknowledge_box [--another-follows] TITLE: waits for the box TITLE
# (wait_for_box), presses Return on it, and waits until no box is shown. With
# --another-follows, for a box that the program shows right after this one,
# it waits only until this box is gone.
acknowledge_box() {
  local another_follows=""
  if [ "$1" = --another-follows ]; then
    another_follows=yes
    shift
  fi
  local expected=$1
  wait_for_box "$expected"
  acknowledged_box=$box
  press_return "$box" "the box \"$expected\""
  if [ -n "$another_follows" ]; then
    wait_until "the box \"$expected\" to close" acknowledged_box_gone
  else
    wait_until "the box \"$expected\" to close" no_box_shown
  fi
}
acknowledged_box_gone() { ! box_shown || [ "$box" != "$acknowledged_box" ]; }

# ---- The line's settings file -------------------------------------------------------------------

# settings_serial: prints the next serial, SN, of the settings file
# $settings, without the blanks that pad a value stored in place (the
# program's readers drop them too); settings_serial_is SERIAL returns 0 when
# it is SERIAL.
settings_serial() { sed -n 's/^SN=//; T; s/ *$//p' "$settings"; }
settings_serial_is() { [ "$(settings_serial)" = "$1" ]; }
