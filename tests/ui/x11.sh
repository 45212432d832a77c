# Sourced by the UI tests: helpers that survive windows coming and going. The program (and
# Qt while it starts) creates and destroys windows; an X request about one that has just
# vanished fails, and xdotool and import then give up on the whole call.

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
