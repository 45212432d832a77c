#!/usr/bin/env bash
# Measures opening a project and a task detail on the real program with 2 000 tasks in 50 projects
# (see measure_projects.cpp): Enter or click to the drawn detail frame, median and p95.
# Usage: bench/ui/measure-projects.sh [BUILD_DIR] [TASKS]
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
  "$build/bin/kelu-measure-projects" "$build/bin/kelu-widget" "$tasks"
