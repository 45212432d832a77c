# Tests of the gateway core (HTTP, database pool, table API, program) and the fixture the
# other backend tests share. Included from tests/backend/CMakeLists.txt.

# A fresh database and an in-process gateway per fixture, and the browser side of a sign-in.
if(TARGET kelu_gw_app)
  add_library(kelu_backend_test_support STATIC support/BackendFixture.cpp support/BackendFixture.h
              support/BrowserSignIn.cpp support/BrowserSignIn.h)
  target_include_directories(kelu_backend_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  # Defaults for running a test binary by hand; the environment (KELU_REPO, KELU_PG_DIR) wins.
  target_compile_definitions(kelu_backend_test_support PRIVATE KELU_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                             KELU_DEFAULT_PG_DIR="${KELU_TEST_PG_DIR}")
  target_link_libraries(kelu_backend_test_support PUBLIC kelu_gw_app kelu_gw_devtools kelu_test_main Qt6::Network GTest::gtest)
  kelu_target_defaults(kelu_backend_test_support)
endif()

kelu_test(backend_gateway_http
  SOURCES gateway/test_http_parser.cpp gateway/test_http_server.cpp
  LIBS kelu_gw_http kelu_test_main Qt6::Network)
kelu_test(backend_gateway_rest_query
  SOURCES gateway/test_rest_query.cpp
  LIBS kelu_gw_rest)

if(TARGET kelu_gw_app)
  kelu_test(backend_gateway_config
    SOURCES gateway/test_config_file.cpp
    LIBS kelu_gw_app)
  kelu_backend_test(backend_gateway_pool
    SOURCES gateway/test_pg_pool.cpp
    LIBS kelu_backend_test_support)
  kelu_backend_test(backend_gateway_api
    SOURCES gateway/test_rest_api.cpp gateway/test_gateway_routes.cpp
    LIBS kelu_backend_test_support)
  kelu_backend_test(backend_sharing_api
    SOURCES gateway/test_sharing_api.cpp
    LIBS kelu_backend_test_support)
  kelu_backend_test(backend_gateway_program
    SOURCES gateway/test_program.cpp
    LIBS kelu_backend_test_support)
  target_compile_definitions(backend_gateway_program PRIVATE KELU_BACKEND_BINARY="$<TARGET_FILE:kelu-backend>")
  add_dependencies(backend_gateway_program kelu-backend)
endif()
