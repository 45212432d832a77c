# Tests of the realtime endpoint. Included from tests/backend/CMakeLists.txt.
if(TARGET kelu_gw_realtime)
  kelu_test(backend_realtime_protocol
    SOURCES
      realtime/test_ordered_release.cpp
      realtime/test_phoenix_message.cpp
      realtime/test_postgres_changes.cpp
      realtime/test_subscription_registry.cpp
    LIBS kelu_gw_realtime)
endif()

# Against the test cluster: the gateway's own endpoint, and a hub of the test's own whose clock
# and idle limit the tests set.
if(TARGET kelu_gw_realtime AND TARGET kelu_backend_test_support)
  kelu_backend_test(backend_realtime_hub
    SOURCES
      realtime/RealtimeHubHarness.cpp
      realtime/RealtimeHubHarness.h
      realtime/RealtimeTestClient.cpp
      realtime/RealtimeTestClient.h
      realtime/test_realtime_hub.cpp
    LIBS kelu_backend_test_support kelu_gw_realtime Qt6::WebSockets)
endif()
