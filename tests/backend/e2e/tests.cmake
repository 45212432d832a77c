# The program's data-layer classes against the real gateway and PostgreSQL.
if(TARGET kelu_backend_test_support)
  kelu_backend_test(backend_client_contract
    SOURCES e2e/test_client_contract.cpp
    LIBS kelu_backend_test_support kelu_sync)
  kelu_backend_test(backend_flush_e2e
    SOURCES e2e/test_flush_e2e.cpp
    LIBS kelu_backend_test_support kelu_sync)
endif()
if(TARGET kelu_backend_test_support)
  kelu_backend_test(backend_pull_e2e
    SOURCES e2e/test_pull_e2e.cpp
    LIBS kelu_backend_test_support kelu_sync)
endif()
if(TARGET kelu_backend_test_support)
  kelu_backend_test(backend_auth_e2e
    SOURCES e2e/test_auth_e2e.cpp
    LIBS kelu_backend_test_support kelu_account)
endif()
if(TARGET kelu_backend_test_support)
  kelu_backend_test(backend_sync_e2e
    SOURCES e2e/test_sync_e2e.cpp
    LIBS kelu_backend_test_support kelu_session)
endif()
