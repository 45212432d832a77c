#!/usr/bin/env bash
# Measures opening a project's and a task's detail on the real program with 2 000 tasks in 50
# projects (see measure_projects.cpp): Enter or click to the drawn frame, median and p95.
# Usage: bench/ui/measure-projects.sh [BUILD_DIR] [TASKS]
exec "$(dirname "${BASH_SOURCE[0]}")/measure-with-backend.sh" kelu-measure-projects "$@"
