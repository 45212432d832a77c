# sortkeys sources: target_sources(kelu_sync PRIVATE ...)
