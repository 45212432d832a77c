#!/usr/bin/env bash
# The real program on a real X server: it starts with its two windows, the dock at the
# right edge; a second launch with an invitation link leaves one process, opens the
# panel of the running one and makes it send invite:open.
# Usage: process_start.sh PATH_TO_KELU_WIDGET OUTPUT_DIR   (run under with-xvfb.sh)
set -euo pipefail
app="$1"
out="$2"
mkdir -p "$out"
source "$(dirname "$0")/x11.sh"
work="$(mktemp -d)"
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
mkdir -p "$HOME"
export QT_LOGGING_RULES="kelu.events.debug=true;kelu.shell.debug=true"
log="$out/kelu-widget.log"

fail() { echo "FAIL: $*"; echo "--- log ---"; cat "$log"; exit 1; }

"$app" >"$log" 2>&1 &
pid=$!

for _ in $(seq 1 100); do
  grep -q "start-up: deep links" "$log" && break
  sleep 0.1
done
dock="$(findWindow '^dock$' 20)" || fail "no dock window"
geometry="$(xdotool getwindowgeometry "$dock")"
echo "$geometry"
grep -q "Position: 1856,362" <<<"$geometry" || fail "dock not at the right edge, centred: $geometry"
grep -q "Geometry: 56x356" <<<"$geometry" || fail "dock size: $geometry"
if xdotool search --onlyvisible --name '^panel$' >/dev/null; then fail "panel visible at start"; fi
grep -q "start-up: deep links" "$log" || fail "start-up sequence did not finish"

# The window table's promises as X sees them.
xprop -id "$dock" _NET_WM_STATE _NET_WM_WINDOW_TYPE _MOTIF_WM_HINTS >"$out/dock-xprop.txt"
grep -q "_NET_WM_STATE_ABOVE" "$out/dock-xprop.txt" || fail "dock not always on top: $(cat "$out/dock-xprop.txt")"
grep -q "_NET_WM_STATE_SKIP_TASKBAR" "$out/dock-xprop.txt" || fail "dock shown in the taskbar: $(cat "$out/dock-xprop.txt")"

started=$(date +%s%N)
"$app" 'kelu-widget://invite?x=1' >"$out/second-launch.log" 2>&1 || fail "second launch exited with $?"
echo "second launch took $(( ($(date +%s%N) - started) / 1000000 )) ms"
kill -0 "$pid" || fail "the running process ended"
count="$(pgrep -c -f "^$app" || true)"
[[ "$count" == 1 ]] || fail "expected one process, found $count"

panel="$(findWindow '^panel$' 10)" || fail "panel did not open"
grep -q "_NET_WM_STATE_SKIP_TASKBAR" <<<"$(xprop -id "$panel" _NET_WM_STATE)" || fail "panel shown in the taskbar"
grep -q "Position: 1428,16" <<<"$(xdotool getwindowgeometry "$panel")" || fail "panel not beside the dock: $(xdotool getwindowgeometry "$panel")"
for _ in $(seq 1 50); do
  grep -q "send invite:open" "$log" && break
  sleep 0.1
done
grep -q "send invite:open" "$log" || fail "no invite:open in the event trace"
grep -q "kelu-widget://invite" "$log" && fail "the event trace leaks the URL"
sleep 1  # let the panel draw its first frame
shot "$out/process-start.png"
echo "screenshot: $out/process-start.png"
echo "1 passed, 0 failed"
