#!/usr/bin/env bash
# Measures the tasks view of the real program with many tasks against an in-process gateway
# (see measure_tasks.cpp): sign-in to loaded, Enter to the new row drawn, frames while
# scrolling. Runs in its own desktop session (Xvfb, openbox, D-Bus with a Secret Service).
# Usage: bench/ui/measure-tasks.sh [BUILD_DIR] [TASKS]
# The build needs the tests and the backend (the lead's Debug build has both; figures from
# an optimised build with tests, e.g. RelWithDebInfo, are the ones worth quoting).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "${1:-$root/build/lead}" && pwd)"
tasks="${2:-2000}"
# PostgreSQL takes the folder as its socket host: only an absolute path reads as one.
export KELU_PG_DIR="$(realpath -m "${KELU_PG_DIR:-$build/pg-test}")"
"$root/backend/scripts/pg" start >/dev/null
exec "$root/scripts/with-keyring" "$root/scripts/with-xvfb" "$root/scripts/with-openbox" \
  "$build/bin/kelu-measure-tasks" "$build/bin/kelu-widget" "$tasks"
