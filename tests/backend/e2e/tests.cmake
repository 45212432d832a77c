# The program's data-layer classes against the real gateway and PostgreSQL.
if(TARGET kelu_backend_test_support)
  kelu_backend_test(backend_client_contract
    SOURCES e2e/test_client_contract.cpp
    LIBS kelu_backend_test_support kelu_sync)
  kelu_backend_test(backend_flush_e2e
    SOURCES e2e/test_flush_e2e.cpp
    LIBS kelu_backend_test_support kelu_sync)
  kelu_backend_test(backend_pull_e2e
    SOURCES e2e/test_pull_e2e.cpp
    LIBS kelu_backend_test_support kelu_sync)
  kelu_backend_test(backend_auth_e2e
    SOURCES e2e/test_auth_e2e.cpp
    LIBS kelu_backend_test_support kelu_account)
  # The hosted service's JavaScript client against the gateway (Node.js, packages pinned in
  # tests/backend/compat and installed by scripts/bootstrap).
  kelu_backend_test(backend_sdk_compat
    SOURCES e2e/test_sdk_compat.cpp
    LIBS kelu_backend_test_support kelu_sync)
  target_compile_definitions(backend_sdk_compat PRIVATE
    KELU_SDK_COMPAT_DIR="${CMAKE_CURRENT_SOURCE_DIR}/compat")
  kelu_backend_test(backend_sync_e2e
    SOURCES e2e/test_sync_e2e.cpp
    LIBS kelu_backend_test_support kelu_connection kelu_sharing kelu_time_view)

  # The panel's session on the real encrypted file and the desktop's Secret Service: one test
  # process in a D-Bus session with its own keyring.
  add_executable(backend_panel_connection_e2e e2e/test_panel_connection_e2e.cpp)
  target_link_libraries(backend_panel_connection_e2e PRIVATE kelu_backend_test_support kelu_connection kelu_store
                        GTest::gtest GTest::gmock kelu_test_main)
  kelu_target_defaults(backend_panel_connection_e2e)
  add_test(NAME backend_panel_connection_e2e COMMAND ${KELU_WITH_KEYRING} $<TARGET_FILE:backend_panel_connection_e2e>)
  set_tests_properties(backend_panel_connection_e2e PROPERTIES LABELS "e2e;keyring" FIXTURES_REQUIRED backend_pg
                       ENVIRONMENT "KELU_PG_DIR=${KELU_TEST_PG_DIR};QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endif()
