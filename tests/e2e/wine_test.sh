# shellcheck shell=bash disable=SC2034,SC2154 # variables shared with the sourcing script
# What the tests of the Windows programs under Wine share, sourced after
# x11_driver.sh: their arguments, their progress and failure lines, and Wine
# itself.
#
#   wine_test_start TAG "$@"
#
# takes the window tests' common arguments (--build and --artifacts are
# needed) and finds Wine; say, begin and fail write TAG in their lines;
# run_wine runs a Windows program under Wine as an operator's Czech machine
# has it (code page 1250); bench runs the build's ftdi-bench.exe so;
# make_work_folder makes the test's folders. A failure shows what the
# program and the bench wrote to stderr, Wine's own errors included.
# WINEPREFIX must name a prefix with a running wineserver. Exits 2 on a
# wrong argument.

wine_test_start() {
  wine_test_tag=$1
  shift
  while [ $# -gt 0 ]; do
    take_common_argument "$1" "$2" || { echo "$wine_test_tag: unknown argument $1" >&2; exit 2; }
    shift 2
  done
  if [ -z "${build:-}" ] || [ -z "${artifacts:-}" ]; then
    echo "$wine_test_tag: --build and --artifacts are needed" >&2
    exit 2
  fi
  step="start"
  wine64=/usr/lib/wine/wine64
  [ -x "$wine64" ] || wine64="$(command -v wine64)" || fail "wine64 is not installed"
  [ -n "${WINEPREFIX:-}" ] || fail "WINEPREFIX is not set"
}

say() { printf '%s: %s\n' "$wine_test_tag" "$*"; }
begin() {
  step=$1
  say "$step"
}
fail() {
  printf '%s: FAILED at step "%s": %s\n' "$wine_test_tag" "$step" "$*" >&2
  show_program_stderr
  if [ -n "${work:-}" ] && [ -s "$work/bench.stderr" ]; then
    echo "--- ftdi-bench's stderr:" >&2
    cat "$work/bench.stderr" >&2
  fi
  exit 1
}
# make_work_folder: the test's private folder (work), the program's runtime
# folder in it (app_dir), the pictures' folder, and the close-window helper
# built for the host (close_window: Wine draws the program's windows as X11
# windows).
make_work_folder() {
  work=$(mktemp -d)
  app_dir="$work/app"
  mkdir -p "$app_dir" "$artifacts"
  close_window="$work/close_window"
  cc -o "$close_window" "$(x11_driver_dir)/close_window.c" -lX11 2>"$work/cc.stderr" ||
    fail "cannot build the close-window helper: $(cat "$work/cc.stderr")"
}
run_wine() { env LC_ALL=cs_CZ.UTF-8 "$wine64" "$@"; }
# bench ARGUMENTS...: ftdi-bench.exe with Wine's error messages on (the
# others stay off), so that a bench call that fails says whether Wine or the
# bench failed; each call's stderr and a failed call's exit status land in
# $work/bench.stderr under a line naming the call, which fail shows (the
# work folder goes with the test). Returns the call's status.
bench() {
  local status=0
  printf '[step "%s"] ftdi-bench %s\n' "$step" "$*" >>"$work/bench.stderr"
  WINEDEBUG=fixme-all run_wine "$build/bench/ftdi-bench.exe" "$@" 2>>"$work/bench.stderr" || status=$?
  [ "$status" -eq 0 ] || printf '[exit status %s]\n' "$status" >>"$work/bench.stderr"
  return "$status"
}
