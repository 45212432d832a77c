# Sourced by the UI tests: their set-up, and helpers that survive windows coming and going. The program (and
# Qt while it starts) creates and destroys windows; an X request about one that has just
# vanished fails, and xdotool and import then give up on the whole call.

# setUp: the output folder ($out), a scratch folder ($work) and the list of background
# processes ($pids) that are stopped, like the scratch folder removed, when the test ends.
setUp() {
  mkdir -p "$out"
  work="$(mktemp -d)"
  pids=()
  trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT
}

# startWindowManager: openbox on the display, stopped with the test.
startWindowManager() {
  openbox --sm-disable >/dev/null 2>&1 &
  pids+=($!)
  sleep 0.5
}

# shot FILE: the whole screen as a PNG. A screenshot is for looking at, so a last failure
# only warns.
shot() {
  local i
  for i in 1 2 3; do
    import -window root "$1" 2>/dev/null && return 0
    sleep 0.2
  done
  echo "warning: no screenshot $1"
}

# findWindow NAME_PATTERN [SECONDS]: the id of the first visible window with that name,
# waiting for it (30 s unless told); fails when none appears.
findWindow() {
  local deadline=$(( SECONDS + ${2:-30} )) id
  while (( SECONDS <= deadline )); do
    id="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1)" || true
    [[ -n "$id" ]] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
