#!/usr/bin/env bash
# Runs the window tests on a desktop of their own: an Xvfb server on a free
# display, the openbox window manager (minimising, activation and stacking
# need one) and trayer, a system tray that embeds icons by XEmbed.
#   run_xvfb_test.sh TEST_BINARY [gtest arguments...]
# PELKORA_SCREENSHOT names the PNG file that the screenshot test writes.
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 TEST_BINARY [gtest arguments...]" >&2
  exit 2
fi
binary=$1
shift

missing=()
for tool in Xvfb xauth mcookie openbox trayer xdotool xprop xwininfo; do
  command -v "$tool" > /dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "FAILED: the window tests need ${missing[*]}; scripts/deps installs them." >&2
  exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/pelkora-xvfb.XXXXXX")
pids=()
# shellcheck disable=SC2317  # run by the trap
cleanup() {
  local i pid
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    pid=${pids[i]}
    kill "$pid" 2> /dev/null || true
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2> /dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Waits until "$@" succeeds; gives up after $deadline seconds.
wait_for() {
  local what=$1 deadline=$2
  shift 2
  local end=$((SECONDS + deadline))
  until "$@" > /dev/null 2>&1; do
    if [ $SECONDS -ge $end ]; then
      echo "FAILED: $what did not come up within ${deadline}s." >&2
      return 1
    fi
    sleep 0.1
  done
}

# The server only lets in clients that hold this cookie.
export XAUTHORITY=$work/Xauthority
: > "$XAUTHORITY"
cookie=$(mcookie)
xauth -q -f "$XAUTHORITY" add :0 . "$cookie"

# -displayfd: the server picks a free display number and writes it here.
mkfifo "$work/displayfd"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -auth "$XAUTHORITY" \
  3> "$work/displayfd" > "$work/xvfb.log" 2>&1 &
pids+=($!)
display=
if ! read -r -t 30 display < "$work/displayfd" || [ -z "$display" ]; then
  echo "FAILED: Xvfb did not start." >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=:$display
xauth -q -f "$XAUTHORITY" add "$DISPLAY" . "$cookie"

# Nothing of the user's desktop may reach this one: no configuration of
# their own, no D-Bus session (Qt would put its icon into a D-Bus tray when
# one runs there, instead of the XEmbed tray).
unset WAYLAND_DISPLAY XDG_CURRENT_DESKTOP XDG_SESSION_TYPE DESKTOP_SESSION \
  QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS \
  QT_AUTO_SCREEN_SCALE_FACTOR QT_FONT_DPI SESSION_MANAGER
export DBUS_SESSION_BUS_ADDRESS=disabled:
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# Openbox runs the --startup command once it has started up. Before that,
# it takes a new window as one that was there before it, and leaves it
# without focus; so the test program waits for the command.
openbox --sm-disable --startup "touch '$work/openbox-ready'" > "$work/openbox.log" 2>&1 &
pids+=($!)
wait_for "the window manager" 30 test -e "$work/openbox-ready" ||
  { cat "$work/openbox.log" >&2; exit 1; }

# The tray along the bottom right edge. Its selection _NET_SYSTEM_TRAY_S0 is
# waited for by the test program, which asks for the tray the way Qt does.
trayer --edge bottom --align right --widthtype request --height 24 \
  --SetDockType true --SetPartialStrut true --transparent false --tint 0xdcdad5 \
  > "$work/trayer.log" 2>&1 &
pids+=($!)

status=0
QT_QPA_PLATFORM=xcb "$binary" "$@" || status=$?
if [ $status -ne 0 ]; then
  echo "FAILED: the window tests ended with status $status." >&2
  for log in xvfb openbox trayer; do
    if [ -s "$work/$log.log" ]; then
      echo "--- $log.log" >&2
      cat "$work/$log.log" >&2
    fi
  done
fi
exit $status
