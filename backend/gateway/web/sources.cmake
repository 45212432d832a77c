# Sources of the web sign-in site (kelu_gw_web), relative to backend/gateway.
set(KELU_GW_WEB_SOURCES
  web/FormData.cpp
  web/ShareStatus.cpp
  web/SitePages.cpp
  web/WebHandler.cpp
)
