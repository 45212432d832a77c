# The realtime socket client.
target_sources(kelu_sync PRIVATE RealtimeClient.cpp RealtimeClient.h)
target_link_libraries(kelu_sync PUBLIC Qt6::WebSockets)
# What makes the data service reload: the realtime feed and the system's network notices.
target_sources(kelu_sync PRIVATE ChangeFeed.cpp ChangeFeed.h NetworkNotices.cpp NetworkNotices.h)
