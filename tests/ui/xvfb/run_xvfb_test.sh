#!/usr/bin/env bash
# Runs the window tests on a desktop of their own: an Xvfb server on a free
# display, the openbox window manager (minimising, activation and stacking
# need one) and trayer, a system tray that embeds icons by XEmbed.
#   run_xvfb_test.sh TEST_BINARY [gtest arguments...]
# PELKORA_SCREENSHOT names the PNG file that the screenshot test writes.
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../../../scripts/lib.sh"

if [ $# -lt 1 ]; then
  echo "usage: $0 TEST_BINARY [gtest arguments...]" >&2
  exit 2
fi
binary=$1
shift

need_tools Xvfb xauth mcookie openbox trayer xdotool xprop xwininfo

make_work_dir xvfb
# Nothing of the user's desktop may reach this one: no configuration of
# their own, no D-Bus session (Qt would put its icon into a D-Bus tray when
# one runs there, instead of the XEmbed tray).
unset XDG_CURRENT_DESKTOP XDG_SESSION_TYPE DESKTOP_SESSION \
  QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS \
  QT_AUTO_SCREEN_SCALE_FACTOR QT_FONT_DPI SESSION_MANAGER
export DBUS_SESSION_BUS_ADDRESS=disabled:
private_xdg_dirs
# The tray's selection _NET_SYSTEM_TRAY_S0 is waited for by the test
# program, which asks for the tray the way Qt does.
start_desktop --tray

QT_QPA_PLATFORM=xcb "$binary" "$@" || fail "the window tests ended with status $?."
