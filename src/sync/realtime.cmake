# The realtime socket client.
target_sources(kelu_sync PRIVATE RealtimeClient.cpp RealtimeClient.h)
target_link_libraries(kelu_sync PUBLIC Qt6::WebSockets)
