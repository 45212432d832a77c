#!/usr/bin/env bash
# Usage: run-desktop-session.sh [--wm] COMMAND [ARGS...]
# Runs COMMAND inside a small desktop session of its own: a private D-Bus session bus, a
# private Xvfb (scripts/with-xvfb) and, with --wm, the openbox window manager when it is
# installed (tests that need a window manager skip without one). Everything started here
# ends with the command.
set -euo pipefail

wm=()
if [[ "${1:-}" == --wm ]]; then
  wm=(--wm)
  shift
fi

if [[ -z "${KELU_IN_TEST_SESSION:-}" ]]; then
  export KELU_IN_TEST_SESSION=1
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
  exec dbus-run-session -- "$root/scripts/with-xvfb" "$0" "${wm[@]}" "$@"
fi

tmp="$(mktemp -d)"
wm_pid=
cleanup() {
  if [[ -n "$wm_pid" ]]; then
    kill "$wm_pid" 2>/dev/null || true
    wait "$wm_pid" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
mkdir -m 700 "$tmp/runtime"
export XDG_RUNTIME_DIR="$tmp/runtime"

if ((${#wm[@]})) && command -v openbox >/dev/null; then
  openbox --sm-disable >"$tmp/wm.log" 2>&1 &
  wm_pid=$!
  # The window manager is up once it has announced itself on the root window.
  for _ in $(seq 1 200); do
    grep -q 'window id' <<<"$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null)" && break
    sleep 0.05
  done
fi

set +e
"$@"
status=$?
exit "$status"
