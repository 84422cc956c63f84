#!/bin/sh
# Stops the LanternMgr upload service (systemd unit Bookferry.service) and uninstalls it.
# Run by the manager, or by hand; asks for administrator rights when not run as root.
# With SHELVEX_SYSTEMD_DIR set (tests) the unit is removed from that folder and systemd is left alone.

name=_uninst.bat
here=$(CDPATH= cd -- "$(dirname -- "$0")" && pwd) || {
  echo "$name: cannot find the folder of this script" >&2
  exit 1
}

if [ "$(id -u)" -ne 0 ]; then
  if command -v pkexec >/dev/null 2>&1; then
    pkexec "$here/$name" "$@"
    status=$?
    if [ "$status" -eq 126 ] || [ "$status" -eq 127 ]; then
      echo "$name: administrator rights were not granted; the service was not uninstalled" >&2
    fi
    exit "$status"
  elif command -v sudo >/dev/null 2>&1; then
    exec sudo -- "$here/$name" "$@"
  fi
  echo "$name: uninstalling the service needs administrator rights, and neither pkexec nor sudo" \
    "is available; run this script as root" >&2
  exit 1
fi

if [ -z "${SHELVEX_SYSTEMD_DIR:-}" ]; then
  # A service that is not running is no reason to keep it installed.
  systemctl stop Bookferry.service
fi
# Beside the script once installed; in the build tree the service is built in a folder of its own.
program="$here/shelvexserv"
[ -x "$program" ] || program="$here/../service/shelvexserv"
exec "$program" -uninstall -silent
