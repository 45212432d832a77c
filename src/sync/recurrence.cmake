# recurrence sources: target_sources(kelu_sync PRIVATE ...)
