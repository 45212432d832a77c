# Sending the outbox: the apply_mutations wire and the back-off between failed sends.
target_sources(kelu_sync PRIVATE
  Outbox.cpp Outbox.h
  Flush.cpp Flush.h)
