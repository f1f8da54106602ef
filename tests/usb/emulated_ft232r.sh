# shellcheck shell=bash disable=SC2154,SC2034 # variables shared with the sourcing script (below)
# The ft232r-emulator as a coprocess of a test script, and the line folder
# the program runs in, and the steps' progress lines. Sourced by the tests of
# the installed programs on the emulated chip; the sourcing script defines
# fail MESSAGE, wait_seconds and test_tag (the prefix of its lines).
#
# Sets:
#   step                begin: the step under way ("start" before the first)
#   EMU, emulator_pid   start_emulator: the coprocess
#   umockdev_dir        start_emulator: the folder of the emulated device files
#   emulated_env        start_emulator: the environment that shows a program
#                       the emulated chip (env NAME=VALUE words)
#   reply               emu: the emulator's answer
#   line, settings      make_line: the line folder and its kalvane.ini

step="start"
emulator_pid=""

# say TEXT...: a progress line under the test's tag.
say() { printf '%s: %s\n' "$test_tag" "$*"; }
# begin STEP: says that STEP begins; a failure names it.
begin() {
  step=$1
  say "$step"
}

# start_emulator EMULATOR CHIP_ID WORK: starts the emulator with its EEPROM
# in WORK/eeprom.bin and its stderr in WORK/emulator.stderr, and waits for
# the folder it announces.
start_emulator() {
  coproc EMU { exec "$1" "$3/eeprom.bin" "$2" 2>"$3/emulator.stderr"; }
  emulator_pid=$EMU_PID
  local announced
  read -r -t "$wait_seconds" -u "${EMU[0]}" announced || fail "the emulator did not start"
  umockdev_dir=${announced#UMOCKDEV_DIR=}
  [ -d "$umockdev_dir" ] || fail "the emulator announced '$announced'"
  # The emulator's devices reach a program through umockdev's preload. The
  # sanitizer's check that its runtime comes first among the libraries
  # would refuse the preload, so a sanitizer build's programs skip it.
  emulated_env=(UMOCKDEV_DIR="$umockdev_dir" LD_PRELOAD=libumockdev-preload.so.0)
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
}

# emu COMMAND...: sends one command to the emulator; its answer is in $reply.
emu() {
  echo "$*" >&"${EMU[1]}"
  read -r -t "$wait_seconds" -u "${EMU[0]}" reply || fail "the emulator did not answer '$*'"
  case "$reply" in error*) fail "emulator: $reply" ;; esac
}

# stop_emulator: asks a started emulator to quit, and kills it when it has
# not within 5 s.
stop_emulator() {
  if [ -z "${emulator_pid:-}" ]; then return 0; fi
  # Bash drops EMU once the coprocess has ended.
  if [ -n "${EMU[1]:-}" ]; then echo quit 1>&"${EMU[1]}" 2>/dev/null || true; fi
  local tries=50
  while kill -0 "$emulator_pid" 2>/dev/null && [ $((tries -= 1)) -gt 0 ]; do sleep 0.1; done
  kill -KILL "$emulator_pid" 2>/dev/null || true
}

# make_line WORK [USB_LINE...]: the line folder WORK/line with a kalvane.ini
# for the prefix J2 at J2000001, logging to production.log, the description
# "Demo board", 150 mA and each USB_LINE added to its [USB] section.
make_line() {
  line="$1/line"
  settings="$line/kalvane.ini"
  mkdir -p "$line"
  shift
  {
    printf '[Serial]\nPrefix=J2\nSN=J2000001\nLogFile=production.log\n[USB]\nDescription=Demo board\nMaxPower=150\n'
    if [ $# -gt 0 ]; then printf '%s\n' "$@"; fi
  } >"$settings"
}
