# Data layer: one dispatch with the snapshot rebuild, the snapshot itself, merging a pulled page.
add_executable(bench_sync ${CMAKE_CURRENT_LIST_DIR}/bench_sync.cpp)
target_link_libraries(bench_sync PRIVATE kelu_sync kelu_bench_main)
kelu_target_defaults(bench_sync)
