#!/usr/bin/env bash
# Usage: with-keyring.sh COMMAND [ARGS...]
# Runs COMMAND in a fresh D-Bus session with an unlocked gnome-keyring Secret Service,
# HOME and XDG_RUNTIME_DIR pointing at a temporary folder that is removed afterwards.
set -euo pipefail
if [[ -z "${KELU_IN_KEYRING:-}" ]]; then
  tmp="$(mktemp -d)"
  trap 'rm -rf "$tmp"' EXIT
  mkdir -m 700 -p "$tmp/runtime"
  export HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/runtime" XDG_DATA_HOME="$tmp/home/.local/share" \
         XDG_CONFIG_HOME="$tmp/home/.config" KELU_IN_KEYRING=1
  mkdir -p "$HOME"
  exec dbus-run-session -- "$0" "$@"
fi
echo -n kelu-test | gnome-keyring-daemon --login >/dev/null 2>&1
eval "$(gnome-keyring-daemon --start --components=secrets 2>/dev/null)"
export GNOME_KEYRING_CONTROL
"$@"
