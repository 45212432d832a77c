# The sample store of the data-layer benchmarks.
add_library(kelu_bench_sample STATIC ${CMAKE_CURRENT_LIST_DIR}/support/SampleStore.cpp
            ${CMAKE_CURRENT_LIST_DIR}/support/SampleStore.h)
target_include_directories(kelu_bench_sample PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kelu_bench_sample PUBLIC kelu_sync)
kelu_target_defaults(kelu_bench_sample)

# Data layer: one dispatch with the snapshot rebuild (also with the save to the real local
# database), the snapshot itself, merging a pulled page.
add_executable(bench_sync ${CMAKE_CURRENT_LIST_DIR}/bench_sync.cpp)
target_link_libraries(bench_sync PRIVATE kelu_bench_sample kelu_store_localdb kelu_bench_main)
kelu_target_defaults(bench_sync)

# The tasks view over the data service with 2 000 tasks: a completion until the list shows it.
add_executable(bench_tasks_view ${CMAKE_CURRENT_LIST_DIR}/bench_tasks_view.cpp)
target_link_libraries(bench_tasks_view PRIVATE kelu_bench_sample kelu_tasks_view kelu_bench_main)
kelu_target_defaults(bench_tasks_view)

add_executable(bench_projects_view ${CMAKE_CURRENT_LIST_DIR}/bench_projects_view.cpp)
target_link_libraries(bench_projects_view PRIVATE kelu_bench_sample kelu_projects_view kelu_time kelu_bench_main)
kelu_target_defaults(bench_projects_view)
