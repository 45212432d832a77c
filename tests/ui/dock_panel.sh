#!/usr/bin/env bash
# The dock and the panel of the real program on a real X server with a window manager:
# where the dock sits at scale 1 and 1.5, a view button opens the panel beside it, the same
# button closes it, another view switches, Escape hides it, focus moving to another
# application hides it, collapsing turns the dock into a tab and is saved in dock.json,
# choosing the other side in the settings moves the dock and hides the panel.
# Usage: dock_panel.sh PATH_TO_KELU_WIDGET OUTPUT_DIR   (run under with-xvfb)
set -euo pipefail
app="$1"
out="$2"
source "$(dirname "$0")/x11.sh"
setUp

startWindowManager

fail() { echo "FAIL: $*"; echo "--- log ---"; cat "$log"; exit 1; }

# Starts the program with a fresh home; sets $pid, $dock, $log.
start() {
  local name="$1"
  export HOME="$work/$name" XDG_CONFIG_HOME="$work/$name/.config" XDG_DATA_HOME="$work/$name/.local/share"
  mkdir -p "$HOME"
  log="$out/$name.log"
  QT_LOGGING_RULES="kelu.events.debug=true;kelu.shell.debug=true;kelu.ui.panel.info=true" "$app" >"$log" 2>&1 &
  pid=$!
  pids+=("$pid")
  dock="$(findWindow '^dock$' 30)" || fail "no dock window"
}
stop() { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }

# "x,y wxh" of a window as the X server has it (outer position, inner size).
geometry() {
  local info
  info="$(xwininfo -id "$1")"
  local x y w h
  x="$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")"
  y="$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")"
  w="$(awk '/Width:/ {print $2}' <<<"$info")"
  h="$(awk '/Height:/ {print $2}' <<<"$info")"
  echo "$x,$y ${w}x$h"
}
mapped() { grep -q "Map State: IsViewable" <<<"$(xwininfo -id "$1")"; }
# xdotool gives up (BadWindow) when a window vanishes while it walks the tree; ask again.
panelWindow() {
  local i
  for i in 1 2 3; do
    xdotool search --name '^panel$' 2>/dev/null | head -n1 && return 0
  done
  return 0
}
waitFor() { # condition, timeout in tenths of a second
  local i
  for i in $(seq 1 "${2:-50}"); do eval "$1" && return 0; sleep 0.1; done
  return 1
}
countShows() { grep -c "send panel:show" "$log" || true; }
# Clicks the n-th view button (0 = home … 5 = game) of the dock at scale 1.
clickView() {
  eval "$(xdotool getwindowgeometry --shell "$dock")"
  # The strip's column: grip 28, then 44-pixel buttons, 2 apart, centred in 356.
  local top=$(( Y + (356 - (28 + 6 * 44 + 32 + 7 * 2)) / 2 + 28 + 2 ))
  xdotool mousemove $(( X + WIDTH / 2 )) $(( top + $1 * 46 + 22 )) click 1
}

# --- scale 1 -----------------------------------------------------------------------------
start scale1
sleep 1
[[ "$(geometry "$dock")" == "1856,362 56x356" ]] || fail "dock at scale 1: $(geometry "$dock")"

clickView 2
waitFor 'p=$(panelWindow); [[ -n "$p" ]] && mapped "$p"' 100 || fail "tasks button did not open the panel"
panel="$(panelWindow)"
[[ "$(geometry "$panel")" == "1428,16 420x1048" ]] || fail "panel geometry: $(geometry "$panel")"
waitFor 'grep -q "erstes Bild nach" "$log"' 100 || fail "the panel drew no frame"
sleep 0.5
shot "$out/panel-tasks.png"

shows=$(countShows)
clickView 2
waitFor '! mapped "$panel"' || fail "the same button did not close the panel"

clickView 2
waitFor 'mapped "$panel"' || fail "the panel did not open again"
clickView 0
sleep 0.5
mapped "$panel" || fail "another view hid the panel instead of switching"
(( $(countShows) == shows + 2 )) || fail "expected two more shows, log has $(countShows)"

xdotool windowactivate --sync "$panel" key Escape
waitFor '! mapped "$panel"' || fail "Escape did not hide the panel"

# Focus moving to another application hides the panel.
clickView 1
waitFor 'mapped "$panel"' || fail "projects button did not open the panel"
xmessage -name other -geometry 300x100+100+100 "another application" &
pids+=($!)
other="$(findWindow '^other$' 10)" || fail "no other window"
xdotool windowactivate "$other"
waitFor '! mapped "$panel"' 30 || fail "focus on another application did not hide the panel"

# Collapsing: a 6 x 96 tab flush with the right edge, centred on the full dock; saved.
clickCollapse() {
  eval "$(xdotool getwindowgeometry --shell "$dock")"
  xdotool mousemove $(( X + WIDTH / 2 )) $(( Y + (356 - 338) / 2 + 338 - 16 )) click 1
}
clickCollapse
waitFor '[[ "$(geometry "$dock")" == "1914,492 6x96" ]]' || fail "collapsed dock: $(geometry "$dock")"
dockJson="$HOME/.config/app.kelu.widget/dock.json"
[[ -f "$dockJson" ]] || dockJson="$(find "$HOME" -name dock.json | head -n1)"
[[ -n "$dockJson" && -f "$dockJson" ]] || fail "dock.json not written"
grep -q '^  "collapsed": true,$' "$dockJson" || fail "dock.json not indented by two spaces: $(cat "$dockJson")"
shot "$out/dock-tab.png"
stop

# --- side change -------------------------------------------------------------------------
# Choosing the left side in the settings moves the dock to the left edge and hides the panel;
# the panel then opens to the right of the dock.
start side
sleep 1
clickView 2
waitFor 'p=$(panelWindow); [[ -n "$p" ]] && mapped "$p"' 100 || fail "tasks button did not open the panel"
panel="$(panelWindow)"
xdotool mousemove 1780 48 click 1 # the header's settings button
sleep 0.5
shot "$out/settings.png"
xdotool mousemove 1540 155 click 1 # "Links"
waitFor '[[ "$(geometry "$dock")" == "8,362 56x356" ]]' || fail "dock after choosing the left side: $(geometry "$dock")"
waitFor '! mapped "$panel"' || fail "the panel stayed open after the side change"
grep -q '^  "side": "left"$' "$(find "$HOME" -name dock.json | head -n1)" || fail "dock.json does not keep the side"
clickView 2
waitFor 'mapped "$panel"' || fail "the panel did not open beside the left dock"
[[ "$(geometry "$panel")" == "72,16 420x1048" ]] || fail "panel beside the left dock: $(geometry "$panel")"
sleep 0.5
shot "$out/panel-left.png"
stop

# --- scale 1.5 ---------------------------------------------------------------------------
QT_SCREEN_SCALE_FACTORS=1.5 start scale15
sleep 1
[[ "$(geometry "$dock")" == "1824,273 84x534" ]] || fail "dock at scale 1.5: $(geometry "$dock")"
shot "$out/dock-scale15.png"
stop
echo "1 passed, 0 failed"
