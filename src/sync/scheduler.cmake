# Timers behind a seam: Qt timers in the program, a hand-driven scheduler in tests.
target_sources(kelu_sync PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Scheduler.cpp ${CMAKE_CURRENT_LIST_DIR}/Scheduler.h)
