# The auth service: its pure parts as unit tests, the HTTP endpoints and the sign-in site
# against a real database through the gateway.
kelu_test(test_auth_parts
  SOURCES
    auth/test_tokens.cpp
    auth/test_totp.cpp
    auth/test_auth_parts.cpp
    auth/test_site_parts.cpp
  LIBS kelu_gw_auth kelu_gw_web
)

if(TARGET kelu_backend_test_support AND TARGET kelu_gw_web)
  kelu_backend_test(test_auth_api
    SOURCES
      auth/AuthTestSupport.h
      auth/test_sign_in_api.cpp
      auth/test_sessions_api.cpp
      auth/test_session_checks.cpp
      auth/test_factors_api.cpp
      auth/test_sign_in_site.cpp
    LIBS kelu_backend_test_support kelu_gw_auth kelu_gw_web Qt6::Network
  )
endif()
