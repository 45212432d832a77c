#!/usr/bin/env bash
# Measures the project overview's portfolio tab and the running bar's redraws on the real
# program with 10 000 tasks in 200 projects (see measure_overview.cpp).
# Usage: bench/ui/measure-overview.sh [BUILD_DIR] [TASKS]
exec "$(dirname "${BASH_SOURCE[0]}")/measure-with-backend.sh" kelu-measure-overview "${1:-}" "${2:-10000}"
