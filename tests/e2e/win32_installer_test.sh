#!/usr/bin/env bash
# The Windows installer under Wine, as a line PC gets it: installs it
# silently into its default folder (C:\Kalvane), checks what it put there
# and in the Start menu, runs the installed kalvane.exe with the settings
# beside it and programs a bench device on an Xvfb of its own, then runs
# the uninstaller silently and checks that only the operator's settings
# file is left and the Start-menu entry is gone.
#
#   tests/e2e/win32_installer_test.sh --build DIR --artifacts DIR
#
# DIR is the mingw-w64 build (scripts/test-windows) with the installer in
# packages/ (cpack) and the bench in bench/. The installer holds no D2XX
# DLL (only libpq's and OpenSSL's): for the run only, the bench DLLs are copied beside the installed kalvane.exe,
# as FTDI's ftd2xx.dll would be found in the system folder, and removed
# before the uninstaller runs. WINEPREFIX must name a prefix with a running
# wineserver; a Kalvane left installed in it by an earlier run is removed
# first. Needs Xvfb, xdotool, ImageMagick's import, cc and libx11-dev.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=x11_driver.sh
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/x11_driver.sh"
# shellcheck source-path=SCRIPTDIR source=wine_test.sh
source "$(x11_driver_dir)/wine_test.sh"

wine_test_start win32-installer "$@"

readonly wait_seconds=60 # Wine starts slowly on a loaded machine
readonly uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kalvane'
work=""

readonly install_dir="$WINEPREFIX/drive_c/Kalvane"
readonly menu_dir="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Kalvane"

# Runs the installed uninstaller silently and waits until it is done. It
# copies itself to a temporary folder and runs from there, so that it can
# delete itself; the copy's last steps are the Start-menu entries.
uninstall() {
  run_wine 'C:\Kalvane\Uninstall.exe' /S || fail "the uninstaller failed"
  wait_until "the uninstaller to delete itself" absent "$install_dir/Uninstall.exe"
  wait_until "the uninstaller to remove the Start-menu folder" absent "$menu_dir"
}
absent() { [ ! -e "$1" ]; }
# The EXIT cleanup: the program, Xvfb and the work folder, and the install
# when a failure left it behind.
cleanup() {
  end_session
  if [ -e "$install_dir/Uninstall.exe" ]; then
    rm -f "$install_dir/ftd2xx.dll" "$install_dir/ftchipid.dll"
    run_wine 'C:\Kalvane\Uninstall.exe' /S >/dev/null 2>&1 || true
  fi
}
on_exit cleanup

installers=("$build"/packages/kalvane-*-win64.exe)
if [ ${#installers[@]} -ne 1 ] || [ ! -f "${installers[0]}" ]; then
  fail "expected one installer in $build/packages, found: ${installers[*]}"
fi
installer=${installers[0]}
say "$(basename "$installer"): $(stat -c %s "$installer") bytes"
make_work_folder
require_tools Xvfb xdotool timeout import
for file in bench/ftd2xx.dll bench/ftchipid.dll bench/ftdi-bench.exe; do
  [ -f "$build/$file" ] || fail "the build lacks $file"
done
# settings_hold LINE: the settings file holds LINE (its line ends are CR LF).
settings_hold() { tr -d '\r' <"$settings" | grep -qxF "$1"; }

# Every Wine process of the test, the installer's included, starts on the
# test's display: a Wine desktop that a program without one started would
# stay without a display for the programs after it.
begin "start Xvfb"
start_xvfb

begin "remove what an earlier run left"
if [ -e "$install_dir/Uninstall.exe" ]; then uninstall; fi
rm -rf "$install_dir" "$menu_dir"
run_wine reg delete "$uninstall_key" /f >/dev/null 2>&1 || true

begin "install silently"
run_wine "$installer" /S || fail "the installer failed"
for file in kalvane.exe kalvane-station.exe kalvane.ini.example Kalvane.txt LICENSE.txt LICENSE-expat.txt Uninstall.exe; do
  [ -f "$install_dir/$file" ] || fail "the install lacks $file; it holds: $(ls "$install_dir" 2>&1)"
done
# libpq and the OpenSSL DLLs it needs, for a line with [Database], and
# their licences; no other DLL (FTDI's driver package brings its own).
dlls=$(cd "$install_dir" && find . -iname '*.dll' | sort | tr '\n' ' ')
[ "$dlls" = "./libcrypto-3-x64.dll ./libpq.dll ./libssl-3-x64.dll " ] ||
  fail "the installer put these DLLs in place: $dlls"
grep -q "PostgreSQL Database Management System" "$install_dir/licenses/PostgreSQL-COPYRIGHT.txt" ||
  fail "the install lacks PostgreSQL's licence"
grep -q "Apache License" "$install_dir/licenses/OpenSSL-LICENSE.txt" || fail "the install lacks OpenSSL's licence"
grep -q "SaveInfo()" "$install_dir/Kalvane.txt" || fail "the manual lacks the window's page"
grep -q "kalvane-station program" "$install_dir/Kalvane.txt" || fail "the manual lacks kalvane-station's page"
grep -q $'MIT License\r$' "$install_dir/LICENSE.txt" || fail "LICENSE.txt is not the licence with CR LF line ends"
for link in Kalvane.lnk "Kalvane manual.lnk" Uninstall.lnk; do
  [ -f "$menu_dir/$link" ] || fail "the Start menu lacks $link; it holds: $(ls "$menu_dir" 2>&1)"
done
run_wine reg query "$uninstall_key" >/dev/null 2>&1 || fail "the uninstaller is not registered"

begin "the installed kalvane.exe programs a bench device"
export FTDI_BENCH="$work/bench"
bench init "$FTDI_BENCH" >/dev/null || fail "ftdi-bench init failed"
bench attach "$FTDI_BENCH" --type FT232R --location 0x1234 >/dev/null || fail "ftdi-bench attach failed"
cp "$build/bench/ftd2xx.dll" "$build/bench/ftchipid.dll" "$install_dir/"
# The operator's settings, beside the program, where it reads them without -I.
settings="$install_dir/kalvane.ini"
printf '[Serial]\r\nPrefix=J2\r\nSN=J2000001\r\n[USB]\r\nDescription=Demo\r\n' >"$settings"
launch_program "$install_dir" LC_ALL=cs_CZ.UTF-8 "$wine64" kalvane.exe
say "window $window"
picture "$window" kalvane-installed-win32-window.png || fail "cannot take the window's picture"
click_save_info
acknowledge_box "Information"
wait_until "SN=J2000002 in the settings file" settings_hold 'SN=J2000002'
shown=$(bench show "$FTDI_BENCH" 0 | tr -d '\r') || fail "ftdi-bench show failed"
grep -qxF 'SerialNumber: "J2000001"' <<<"$shown" || fail "the device is not J2000001; it shows:
$shown"
close_program

begin "the installed kalvane-station.exe lists the device"
listed=$(cd "$install_dir" && run_wine kalvane-station.exe list 2>>"$work/station.stderr" | tr -d '\r') ||
  fail "kalvane-station list failed: $(cat "$work/station.stderr")"
grep -q 'J2000001' <<<"$listed" || fail "kalvane-station does not list J2000001:
$listed"

begin "uninstall silently"
rm -f "$install_dir/ftd2xx.dll" "$install_dir/ftchipid.dll"
uninstall
left=$(ls -A "$install_dir")
[ "$left" = kalvane.ini ] || fail "the install folder holds more than the operator's settings: $left"
if run_wine reg query "$uninstall_key" >/dev/null 2>&1; then fail "the uninstaller is still registered"; fi
rm -rf "$install_dir"

say "passed"
