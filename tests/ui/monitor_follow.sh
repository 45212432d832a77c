#!/usr/bin/env bash
# Two monitors side by side on one X screen: the dock starts on the first and moves to the
# monitor of the application the user works in, keeping its place at the right edge, and
# comes back when the user does.
# Usage: monitor_follow.sh PATH_TO_KELU_WIDGET OUTPUT_DIR   (run under with-xvfb, 3840x1080)
set -euo pipefail
app="$1"
out="$2"
source "$(dirname "$0")/x11.sh"
setUp
log="$out/kelu-widget.log"
fail() { echo "FAIL: $*"; echo "--- log ---"; cat "$log"; exit 1; }

xrandr --setmonitor first 1920/508x1080/286+0+0 screen >/dev/null
xrandr --setmonitor second 1920/508x1080/286+1920+0 none >/dev/null
startWindowManager

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
mkdir -p "$HOME"
QT_LOGGING_RULES="kelu.shell.debug=true" "$app" >"$log" 2>&1 &
pids+=($!)
dock="$(findWindow '^dock$' 30)" || fail "no dock window"

position() { # "x,y" of a window
  local info
  info="$(xwininfo -id "$1")"
  echo "$(awk '/Absolute upper-left X/ {print $4}' <<<"$info"),$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")"
}
waitFor() { # condition, timeout in tenths of a second
  local i
  for i in $(seq 1 "${2:-50}"); do eval "$1" && return 0; sleep 0.1; done
  return 1
}
# An ordinary application window at x, activated.
application() {
  xmessage -name "$1" -geometry "300x100+$2+100" "$1" &
  pids+=($!)
  local window
  window="$(findWindow "^$1\$" 10)" || fail "no window $1"
  xdotool windowactivate "$window"
}

waitFor '[[ "$(position "$dock")" == "1856,362" ]]' || fail "dock not on the first monitor: $(position "$dock")"

application on-second 2500
waitFor '[[ "$(position "$dock")" == "3776,362" ]]' 30 || fail "dock did not follow to the second monitor: $(position "$dock")"
grep -q 'dock follows the user to "second"' "$log" || fail "no log line for the move"
shot "$out/second-monitor.png"

application on-first 400
waitFor '[[ "$(position "$dock")" == "1856,362" ]]' 30 || fail "dock did not come back: $(position "$dock")"
echo "1 passed, 0 failed"
