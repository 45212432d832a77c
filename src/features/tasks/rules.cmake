# rules sources: target_sources(kelu_tasks PRIVATE ...)
