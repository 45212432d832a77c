#!/usr/bin/env bash
# Measures the tasks view of the real program with many tasks against an in-process gateway
# (see measure_tasks.cpp): sign-in to loaded, Enter to the new row drawn, frames while
# scrolling, quick capture.
# Usage: bench/ui/measure-tasks.sh [BUILD_DIR] [TASKS]
exec "$(dirname "${BASH_SOURCE[0]}")/measure-with-backend.sh" kelu-measure-tasks "$@"
