# sort-key benchmarks: key growth under the insert patterns that lengthen keys most.
add_executable(bench_sortkeys bench_sortkeys.cpp)
target_link_libraries(bench_sortkeys PRIVATE kelu_sync kelu_bench_main)
kelu_target_defaults(bench_sortkeys)

# Task rules over a large collection: the today list, the next append key, search.
add_executable(bench_task_rules bench_task_rules.cpp)
target_link_libraries(bench_task_rules PRIVATE kelu_tasks kelu_bench_main)
kelu_target_defaults(bench_task_rules)
