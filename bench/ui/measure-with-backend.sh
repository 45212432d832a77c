#!/usr/bin/env bash
# Runs one measuring tool of the real program against an in-process gateway in its own desktop
# session (Xvfb, openbox, D-Bus with a Secret Service).
# Usage: bench/ui/measure-with-backend.sh TOOL [BUILD_DIR] [COUNT]
# The build needs the tests and the backend (the lead's Debug build has both; figures from
# an optimised build with tests, e.g. RelWithDebInfo, are the ones worth quoting).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
tool="$1"
build="$(cd "${2:-$root/build/lead}" && pwd)"
count="${3:-2000}"
# PostgreSQL takes the folder as its socket host: only an absolute path reads as one.
export KELU_PG_DIR="$(realpath -m "${KELU_PG_DIR:-$build/pg-test}")"
"$root/backend/scripts/pg" start >/dev/null
exec "$root/scripts/with-keyring" "$root/scripts/with-xvfb" "$root/scripts/with-openbox" \
  "$build/bin/$tool" "$build/bin/kelu-widget" "$count"
