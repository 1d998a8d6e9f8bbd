#!/usr/bin/env bash
# The program's window read through the desktop's accessibility bus, as a
# screen reader reads it: a desktop of its own (Xvfb, openbox), a session
# bus of its own with the AT-SPI bus on it, the program (a copy, in a
# directory of its own), then atspi_check.py.
#   atspi_test.sh PROGRAM
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/lib.sh
. "$here/../../../scripts/lib.sh"

if [ $# -ne 1 ]; then
  echo "usage: $0 PROGRAM" >&2
  exit 2
fi
program=$1

if [ -z "${PELKORA_IN_SESSION_BUS:-}" ]; then
  need_tools Xvfb xauth openbox dbus-run-session /usr/libexec/at-spi-bus-launcher
  /usr/bin/python3 -c 'import pyatspi' 2> /dev/null ||
    fail "the test needs python3-pyatspi; scripts/deps installs it."
  export PELKORA_IN_SESSION_BUS=1
  exec dbus-run-session -- bash "$0" "$program"
fi

make_work_dir atspi
private_xdg_dirs
unset QT_QPA_PLATFORMTHEME
start_desktop

spawn /usr/libexec/at-spi-bus-launcher --launch-immediately > "$work/atspi.log" 2>&1

# Qt speaks to the accessibility bus when told to, whatever the desktop.
mkdir "$work/program"
cp "$program" "$work/program/"
spawn env QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
  "$work/program/$(basename "$program")" --event-base http://127.0.0.1:9 > "$work/program.log" 2>&1

/usr/bin/python3 "$here/atspi_check.py" "$(basename "$program")"
