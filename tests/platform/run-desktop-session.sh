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
trap 'rm -rf "$tmp"' EXIT
mkdir -m 700 "$tmp/runtime"
export XDG_RUNTIME_DIR="$tmp/runtime"

set +e
if ((${#wm[@]})); then
  "$(dirname "${BASH_SOURCE[0]}")/../../scripts/with-openbox" "$@"
else
  "$@"
fi
exit $?
