#!/bin/sh
# test_env.sh COMMAND [ARGS...]: runs one test as a new user would meet the
# machine: a home, XDG folders and a runtime folder of its own (removed
# afterwards), a UTF-8 locale, and none of the caller's desktop, display,
# print or Qt settings. A test that needs any of these sets them itself.
set -eu
work=$(mktemp -d "${TMPDIR:-/tmp}/test-home.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 143' TERM INT HUP
mkdir "$work/home" "$work/config" "$work/data" "$work/cache" "$work/state" "$work/run"
chmod 700 "$work/run"
HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
XDG_STATE_HOME=$work/state XDG_RUNTIME_DIR=$work/run LANG=C.UTF-8
export HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME XDG_RUNTIME_DIR LANG
unset LC_ALL LC_CTYPE LC_MESSAGES LC_NUMERIC LC_TIME LC_COLLATE LANGUAGE \
  XDG_CONFIG_DIRS XDG_DATA_DIRS XDG_SESSION_TYPE XDG_CURRENT_DESKTOP DESKTOP_SESSION \
  DISPLAY XAUTHORITY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS SESSION_MANAGER \
  LPDEST PRINTER CUPS_SERVER CUPS_USER \
  QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_FONT_DPI QT_STYLE_OVERRIDE QT_QPA_PLATFORMTHEME \
  QT_ENABLE_HIGHDPI_SCALING QT_AUTO_SCREEN_SCALE_FACTOR 2>/dev/null || true
status=0
"$@" || status=$?
exit "$status"
