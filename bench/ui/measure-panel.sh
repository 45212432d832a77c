#!/usr/bin/env bash
# Measures the program's face on a real X server with a window manager:
#   - from the process start to the dock's first drawn frame;
#   - from a dock click's request (requestedAt) to the panel's first drawn frame, over N
#     shows (median and 95th percentile);
#   - the resident memory after start and after the shows.
# Usage: bench/ui/measure-panel.sh [PATH_TO_KELU_WIDGET] [SHOWS]
# Runs under its own Xvfb (scripts/with-xvfb); use a release build for figures worth quoting.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
app="${1:-$root/build/release/bin/kelu-widget}"
shows="${2:-50}"
if [[ -z "${DISPLAY:-}" || -z "${KELU_MEASURE_INNER:-}" ]]; then
  KELU_MEASURE_INNER=1 exec "$root/scripts/with-xvfb" "$0" "$app" "$shows"
fi

work="$(mktemp -d)"
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
sleep 0.5

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
mkdir -p "$HOME"
log="$work/kelu-widget.log"
started=$(( $(date +%s%N) / 1000000 ))
QT_LOGGING_RULES="kelu.ui.panel.info=true;kelu.ui.dock.info=true" "$app" >"$log" 2>&1 &
pid=$!
pids+=("$pid")
dock="$(timeout 60 xdotool search --sync --onlyvisible --name '^dock$' | head -n1)"
for _ in $(seq 1 100); do grep -q "Dock: erstes Bild um" "$log" && break; sleep 0.1; done
firstFrame="$(grep -o 'Dock: erstes Bild um [0-9]*' "$log" | awk '{print $5}')"
sleep 2
rss() { awk '/VmRSS/ {printf "%.1f", $2 / 1024}' "/proc/$pid/status"; }
rssStart="$(rss)"

eval "$(xdotool getwindowgeometry --shell "$dock")"
tasksY=$(( Y + (HEIGHT - 338) / 2 + 28 + 2 + 2 * 46 + 22 ))
for i in $(seq 1 "$shows"); do
  xdotool mousemove $(( X + WIDTH / 2 )) "$tasksY" click 1
  for _ in $(seq 1 50); do (( $(grep -c "erstes Bild nach" "$log") >= i )) && break; sleep 0.05; done
  sleep 0.2
  xdotool click 1   # the same button again closes the panel
  sleep 0.3
done
rssShows="$(rss)"

grep -o 'erstes Bild nach [0-9.]* ms' "$log" | awk '{print $4}' | sort -n >"$work/frames.txt"
count=$(wc -l <"$work/frames.txt")
median=$(awk -v n="$count" 'NR == int((n + 1) / 2) {print}' "$work/frames.txt")
p95=$(awk -v n="$count" 'NR == int(n * 0.95 + 0.999) {print}' "$work/frames.txt")
echo "program:            $app"
echo "dock first frame:   $(( firstFrame - started )) ms after the process start"
echo "panel first frame:  median ${median} ms, p95 ${p95} ms over ${count} shows (from requestedAt)"
echo "resident memory:    ${rssStart} MB after start, ${rssShows} MB after ${count} shows"
