# Records, ids and the backend request conventions.
find_package(QCoro6 REQUIRED COMPONENTS Network)
target_sources(kelu_sync PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Backend.cpp ${CMAKE_CURRENT_LIST_DIR}/Backend.h
  ${CMAKE_CURRENT_LIST_DIR}/BackendFake.cpp ${CMAKE_CURRENT_LIST_DIR}/BackendFake.h
  ${CMAKE_CURRENT_LIST_DIR}/BackendTransport.cpp ${CMAKE_CURRENT_LIST_DIR}/BackendTransport.h
  ${CMAKE_CURRENT_LIST_DIR}/Ids.cpp ${CMAKE_CURRENT_LIST_DIR}/Ids.h
  ${CMAKE_CURRENT_LIST_DIR}/Records.cpp ${CMAKE_CURRENT_LIST_DIR}/Records.h)
target_link_libraries(kelu_sync PRIVATE QCoro6::Network)
