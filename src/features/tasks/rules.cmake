# Task rules: context and today in the profile's zone, the day rollover, smart lists and
# ordering, search normalisation and match score, the payload of a new task.
target_sources(kelu_tasks PRIVATE
  SmartLists.cpp SmartLists.h
  TaskDetailRules.cpp TaskDetailRules.h
  Search.cpp Search.h
  TaskContext.cpp TaskContext.h
  TaskCreation.cpp TaskCreation.h)
