#!/bin/sh
# Runs a command as a user other than root: as nobody when root starts it
# (CI runs the tests as root, for whom every folder is writable), unchanged
# otherwise. Exits 77 (ctest: skipped) when nobody cannot reach the command,
# as with a build folder under /root.
if [ "$(id -u)" -eq 0 ]; then
  as_nobody() { setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@"; }
  if ! as_nobody test -x "$1"; then
    echo "run_as_non_root: nobody cannot run $1 (a folder on its path is closed): skipped" >&2
    exit 77
  fi
  as_nobody "$@"
  exit $?
fi
exec "$@"
