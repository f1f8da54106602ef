#!/bin/sh
# Runs a command as a user other than root: as nobody when root starts it
# (CI runs the tests as root, for whom every folder is writable), unchanged
# otherwise.
if [ "$(id -u)" -eq 0 ]; then
  exec setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@"
fi
exec "$@"
