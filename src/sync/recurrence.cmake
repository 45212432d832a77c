# recurrence sources: due values and repeat rules, used by the action catalogue.
target_sources(kelu_sync PRIVATE Due.cpp Due.h Recurrence.cpp Recurrence.h)
