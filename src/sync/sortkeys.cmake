# Sort keys: validity, key between, runs of keys, the next append key.
target_sources(kelu_sync PRIVATE SortKey.cpp SortKey.h)
