# shellcheck shell=bash disable=SC2154,SC2034 # variables shared with the sourcing script
# What the tests of `kalvane-station watch` share: a bench and a line folder,
# the watcher in the background with its JSON events in a file, waiting for
# an event, and the checks against the bench's history and the log.
# The sourcing script sets: station, bench_tool (ftdi-bench), bench_lib (the
# folder of the bench's libftd2xx.so), test_tag; and defines fail MESSAGE.

work=""
watcher_pid=""

say() { printf '%s: [%ss] %s\n' "$test_tag" "$SECONDS" "$*"; }

# make_work: a work folder with a bench (work/bench) and a line
# (work/kalvane.ini, prefix J2 at J2000001, log work/production.log).
make_work() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/kalvane-watch.XXXXXX")
  "$bench_tool" init "$work/bench" || fail "ftdi-bench init"
  printf '[Serial]\nPrefix=J2\nSN=J2000001\nLogFile=production.log\n[USB]\nDescription=Demo board\nMaxPower=150\n' \
    >"$work/kalvane.ini"
  export FTDI_BENCH="$work/bench" LD_LIBRARY_PATH="$bench_lib"
}

cleanup_work() {
  if [ -n "$watcher_pid" ]; then kill -KILL "$watcher_pid" 2>/dev/null || true; fi
  if [ -n "$work" ]; then rm -rf "$work"; fi
}

# start_watcher ARG...: `watch --json ARG...` in the background, in the work
# folder, its events in work/events and its stderr in work/watch.stderr. It
# leads a process group of its own, as a program started from a terminal.
start_watcher() {
  (cd "$work" && exec setsid "$station" watch --json "$@" >"$work/events" 2>"$work/watch.stderr") &
  watcher_pid=$!
}

# stop_watcher [SIGNAL [group]]: sends SIGNAL (TERM) to the watcher, or with
# "group" to its whole process group as a terminal's Ctrl-C or hang-up
# does, and waits; the exit code is in $watcher_exit.
stop_watcher() {
  if [ "${2:-}" = group ]; then
    kill -"${1:-TERM}" -- -"$watcher_pid"
  else
    kill -"${1:-TERM}" "$watcher_pid"
  fi
  watcher_exit=0
  wait "$watcher_pid" || watcher_exit=$?
  watcher_pid=""
}

# wait_watcher: waits for a watcher that ends by itself (--once).
wait_watcher() {
  watcher_exit=0
  wait "$watcher_pid" || watcher_exit=$?
  watcher_pid=""
}

# count CODE [KEY=VALUE...]: the number of events of CODE whose fields have
# those values (strings as written, numbers in decimal, null). The lines are
# the watcher's compact JSON, one object each.
count() {
  local IFS=$'\034'
  awk -v code="$1" -v pairs="${*:2}" '
    function has(line, key, value) {
      return index(line, "\"" key "\":\"" value "\"") > 0 ||
             index(line, "\"" key "\":" value ",") > 0 || index(line, "\"" key "\":" value "}") > 0
    }
    BEGIN { n = split(pairs, wanted, "\034") }
    {
      if (!has($0, "code", code)) next
      for (i = 1; i <= n; i++) {
        eq = index(wanted[i], "=")
        if (!has($0, substr(wanted[i], 1, eq - 1), substr(wanted[i], eq + 1))) next
      }
      found++
    }
    END { print found + 0 }' "$work/events"
}

# wait_for N CODE [KEY=VALUE...]: waits up to 60 s until N such events were
# written.
wait_for() {
  local wanted=$1
  shift
  local tries=600
  while [ "$(count "$@")" -lt "$wanted" ]; do
    [ $((tries -= 1)) -gt 0 ] || fail "no $wanted x $* within 60 s"
    sleep 0.1
  done
}

# expect_count N CODE [KEY=VALUE...]
expect_count() {
  local wanted=$1
  shift
  local got
  got=$(count "$@")
  [ "$got" = "$wanted" ] || fail "$* came $got times, expected $wanted"
}

# check_books: no serial on two boards and no board with two serials in the
# bench's history; every serial programmed has its log line, and the log no
# line twice; every I_BOARD_DONE names a serial of the history.
check_books() {
  "$bench_tool" history "$work/bench" >"$work/history" || fail "ftdi-bench history"
  python3 - "$work/history" "$work/production.log" "$work/events" <<'PY' || fail "the books disagree (above)"
import json, sys
history = [line.split() for line in open(sys.argv[1]) if line.strip()]
try:
    log = [line.split("\t")[0] for line in open(sys.argv[2], encoding="cp1250") if line.strip()]
except FileNotFoundError:
    log = []
events = [json.loads(line) for line in open(sys.argv[3], encoding="utf-8")]
faults = []
boards_of = {}
serials_of = {}
for board, serial in history:
    boards_of.setdefault(serial, set()).add(board)
    serials_of.setdefault(board, []).append(serial)
faults += [f"serial {s} on boards {sorted(b)}" for s, b in boards_of.items() if len(b) > 1]
faults += [f"board {b} programmed {len(s)} times: {s}" for b, s in serials_of.items() if len(s) > 1]
faults += [f"serial {s} has no log line" for s in boards_of if s not in log]
faults += [f"log line {s} twice" for s in set(log) if log.count(s) > 1]
done = [e["serial"] for e in events if e["code"] == "I_BOARD_DONE"]
faults += [f"done {s} is not in the history" for s in done if s not in boards_of]
faults += [f"done {s} reported twice" for s in set(done) if done.count(s) > 1]
faults += [f"history {s} never reported done" for s in boards_of if s not in done]
for fault in faults:
    print(fault)
sys.exit(1 if faults else 0)
PY
}
