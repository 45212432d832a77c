# Reading the backend's changes into a sync session.
target_sources(kelu_sync PRIVATE Pull.cpp Pull.h ReloadReads.cpp ReloadReads.h)
