# The tasks view: its rules, its row models and the view model over the real data service.
kelu_test(test_tasks_view
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_tasks_view_rules.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_tasks_view_rows.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_tasks_view_model.cpp
  LIBS kelu_tasks_view)
