# The program killed and restarted many times while it works against the real gateway, on
# the real encrypted database with its key in a real Secret Service. Included from
# tests/backend/CMakeLists.txt.
if(TARGET kelu_backend_test_support)
  add_executable(kelu-crash-device crash/crash_device.cpp)
  target_link_libraries(kelu-crash-device PRIVATE kelu_sync kelu_store_localdb kelu_store_credentials QCoro6::Core)
  kelu_target_defaults(kelu-crash-device)

  add_executable(backend_crash_loop crash/test_crash_loop.cpp)
  target_link_libraries(backend_crash_loop PRIVATE kelu_backend_test_support kelu_store_localdb
                        kelu_store_credentials kelu_sqlcipher GTest::gtest kelu_test_main)
  target_compile_definitions(backend_crash_loop PRIVATE KELU_CRASH_DEVICE="$<TARGET_FILE:kelu-crash-device>")
  kelu_target_defaults(backend_crash_loop)
  add_dependencies(backend_crash_loop kelu-crash-device)
  add_test(NAME backend_crash_loop COMMAND ${KELU_WITH_KEYRING} $<TARGET_FILE:backend_crash_loop>)
  # By hand: `scripts/with-keyring build/test/tests/backend/backend_crash_loop` (KELU_PG_DIR set,
  # the cluster started with backend/scripts/pg start); KELU_CRASH_ROUNDS for more rounds.
  set_tests_properties(backend_crash_loop PROPERTIES LABELS "e2e;keyring" FIXTURES_REQUIRED backend_pg
                       ENVIRONMENT "KELU_PG_DIR=${KELU_TEST_PG_DIR};QT_QPA_PLATFORM=offscreen" TIMEOUT 900)
endif()
