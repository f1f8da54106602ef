#!/usr/bin/env bash
# Opens an HTML report in headless Chromium and checks it as a person would
# see it: no console message at all (an error, a failed load, a warning),
# every chart's canvas drawn (pixels that are not blank), the duplicate
# alarm visible when asked for, and an A4 PDF printed. Keeps a screenshot.
#
#   check_in_chromium.sh REPORT.html SCREENSHOT.png [--alarm]
#
# Exit 0 when every check passed; otherwise it prints what failed.
set -euo pipefail

report=$(realpath "$1")
screenshot=$2
want_alarm=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

browser=$(command -v chromium || command -v chromium-browser || true)
[ -n "$browser" ] || { echo "check_in_chromium: chromium is not installed (scripts/install-deps)" >&2; exit 1; }

# Chromium's own profile and crash folders stay in the work folder; no
# sandbox, since the tests run as root in CI; /dev/shm of a container may be small.
run_browser() {
  HOME="$work" timeout 120 "$browser" --headless=new --no-sandbox --disable-gpu --disable-dev-shm-usage --no-first-run \
    --user-data-dir="$work/profile" --window-size=1000,1400 --hide-scrollbars "$@"
}

# 1. The page alone: its console lines, the screenshot and the printout.
cp "$report" "$work/report.html"
run_browser --enable-logging=stderr --v=0 --virtual-time-budget=5000 --screenshot="$work/shot.png" \
  "file://$work/report.html" >"$work/shot.out" 2>"$work/shot.err" || true
cp "$work/shot.png" "$screenshot"
run_browser --virtual-time-budget=5000 --no-pdf-header-footer --print-to-pdf="$work/report.pdf" \
  "file://$work/report.html" >/dev/null 2>&1 || true

failed=0
if grep -q 'CONSOLE' "$work/shot.err"; then
  echo "console messages:" >&2
  grep 'CONSOLE' "$work/shot.err" >&2
  failed=1
fi
# A4 is 595 x 842 points (Chromium writes 594.96 x 841.92).
if ! grep -aqE '/MediaBox \[0 0 59[45](\.[0-9]+)? 84[12](\.[0-9]+)?\]' "$work/report.pdf" 2>/dev/null; then
  echo "no A4 printout" >&2
  failed=1
fi

# 2. The page inside a checker of the same origin, which reads its canvases'
# pixels and the alarm's box and writes what it found into its own DOM.
cat >"$work/check.html" <<'HTML'
<!DOCTYPE html><html><body><pre id="result">not run</pre>
<iframe id="page" src="report.html" width="1000" height="1400"></iframe>
<script>
document.getElementById("page").addEventListener("load", function () {
  setTimeout(function () {
    var page = document.getElementById("page").contentDocument;
    var lines = [];
    var canvases = page.querySelectorAll("canvas");
    lines.push("canvases " + canvases.length);
    canvases.forEach(function (canvas) {
      var pixels = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
      var drawn = 0;
      for (var i = 3; i < pixels.length; i += 4) if (pixels[i] !== 0) drawn++;
      lines.push("canvas " + canvas.id + " " + canvas.width + "x" + canvas.height + " drawn " + drawn);
    });
    var alarm = page.getElementById("duplicate-alarm");
    if (alarm) {
      var box = alarm.getBoundingClientRect();
      var style = page.defaultView.getComputedStyle(alarm);
      var visible = box.width > 0 && box.height > 0 && style.display !== "none" &&
                    style.visibility !== "hidden" && style.opacity !== "0" && box.top < 1400;
      lines.push("alarm " + (visible ? "visible" : "hidden"));
    } else {
      lines.push("alarm none");
    }
    lines.push("tables " + page.querySelectorAll("table").length);
    document.getElementById("result").textContent = lines.join("\n");
  }, 500);
});
</script></body></html>
HTML
run_browser --allow-file-access-from-files --virtual-time-budget=10000 --dump-dom "file://$work/check.html" \
  >"$work/dom.html" 2>/dev/null || true
result=$(sed -n '/<pre id="result">/,/<\/pre>/p' "$work/dom.html" | sed 's/<[^>]*>//g')
echo "$result"
canvases=$(echo "$result" | sed -n 's/^canvases //p')
if [ -z "$canvases" ] || [ "$canvases" -eq 0 ]; then
  echo "no chart drawn" >&2
  failed=1
fi
if echo "$result" | grep -qE '^canvas .* drawn 0$'; then
  echo "a chart's canvas is blank" >&2
  failed=1
fi
if [ "$want_alarm" = "--alarm" ] && ! echo "$result" | grep -qx 'alarm visible'; then
  echo "the duplicate alarm is not visible" >&2
  failed=1
fi
exit "$failed"
