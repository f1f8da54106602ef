#!/usr/bin/env bash
# A report of two stations' logs (one serial on both, bad lines, a span
# across midnight and the end of daylight-saving time) as HTML, checked in
# headless Chromium; its screenshot is kept as report-from-logs.png.
#
#   report_browser_test.sh KALVANE-STATION CHECKER ARTIFACTS-FOLDER
set -euo pipefail

station=$1
checker=$2
artifacts=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$artifacts"

{
  for hour in 20 21 22 23; do
    for minute in 05 17 29 41 53; do printf 'J20%02d%s%d\t10/24/26 %s:%s:00\r\n' "$hour" "$minute" 1 "$hour" "$minute"; done
  done
  for hour in 00 01 02 03 04; do
    for minute in 07 31; do printf 'J21%s%s0\t10/25/26 %s:%s:00\t0000%s%s\r\n' "$hour" "$minute" "$hour" "$minute" "$hour" "$minute"; done
  done
  printf 'J20000\r\n'
} >"$work/line-1.log"
{
  for hour in 21 22 23; do printf 'J22%s000\t10/24/26 %s:30:00\r\n' "$hour" "$hour"; done
  printf 'J2100310\t10/25/26 03:45:00\r\n'  # the serial line-1.log has at 00:31
} >"$work/line-2.log"

"$station" report --log "$work/line-1.log" --log "$work/line-2.log" --since 2026-10-24T20:00 \
  --until 2026-10-25T05:00 --html "$work/report.html" --json >"$work/report.json"
grep -q '"serial": "J2100310"' "$work/report.json" || { echo "the duplicate is not in the report" >&2; exit 1; }
"$checker" "$work/report.html" "$artifacts/report-from-logs.png" --alarm
