# Warnings are errors for our own code only; third-party targets do not call this. The
# code is held to GCC's warnings; the clang build of the fuzz targets shows its own without
# failing on them.
function(kelu_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-error=deprecated-declarations)
  if(NOT KELU_BUILD_FUZZ)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# One static library per module. Includes are relative to src/ unless ROOT names another
# source root (the backend's gateway has its own).
function(kelu_module name)
  cmake_parse_arguments(ARG "" "ROOT" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  if(NOT ARG_ROOT)
    set(ARG_ROOT ${PROJECT_SOURCE_DIR}/src)
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${ARG_ROOT} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  kelu_target_defaults(${name})
endfunction()

# A GoogleTest executable registered with CTest under the given label.
function(kelu_test name)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock kelu_test_main)
  kelu_target_defaults(${name})
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  # DISCOVERY_TIMEOUT must come before PROPERTIES, which takes every argument after it.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       PROPERTIES LABELS ${ARG_LABEL} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
