#!/usr/bin/env bash
# The program's window read through the desktop's accessibility bus, as a
# screen reader reads it: Xvfb, a session bus of its own with the AT-SPI
# bus on it, the program (a copy, in a directory of its own), then
# atspi_check.py.
#   atspi_test.sh PROGRAM
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 PROGRAM" >&2
  exit 2
fi
program=$1
here=$(cd "$(dirname "$0")" && pwd)

if [ -z "${PELKORA_IN_SESSION_BUS:-}" ]; then
  for tool in Xvfb dbus-run-session /usr/libexec/at-spi-bus-launcher; do
    command -v "$tool" > /dev/null ||
      { echo "FAILED: the test needs $tool; scripts/deps installs it." >&2; exit 1; }
  done
  /usr/bin/python3 -c 'import pyatspi' 2> /dev/null ||
    { echo "FAILED: the test needs python3-pyatspi; scripts/deps installs it." >&2; exit 1; }
  export PELKORA_IN_SESSION_BUS=1
  exec dbus-run-session -- bash "$0" "$program"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/pelkora-atspi.XXXXXX")
pids=()
# shellcheck disable=SC2317  # run by the trap
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2> /dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

mkfifo "$work/displayfd"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3> "$work/displayfd" \
  > "$work/xvfb.log" 2>&1 &
pids+=($!)
display=
if ! read -r -t 30 display < "$work/displayfd" || [ -z "$display" ]; then
  echo "FAILED: Xvfb did not start." >&2
  exit 1
fi
export DISPLAY=:$display
export XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME"
chmod 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY QT_QPA_PLATFORMTHEME

/usr/libexec/at-spi-bus-launcher --launch-immediately > "$work/atspi.log" 2>&1 &
pids+=($!)

# Qt speaks to the accessibility bus when told to, whatever the desktop.
mkdir "$work/program"
cp "$program" "$work/program/"
QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
  "$work/program/$(basename "$program")" --event-base http://127.0.0.1:9 \
  > "$work/program.log" 2>&1 &
pids+=($!)

status=0
/usr/bin/python3 "$here/atspi_check.py" "$(basename "$program")" || status=$?
if [ $status -ne 0 ]; then
  for log in atspi program; do
    echo "--- $log.log" >&2
    cat "$work/$log.log" >&2
  done
fi
exit $status
