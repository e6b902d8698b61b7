# Helpers shared by every folder's CMakeLists.txt.

# drovek_library(<name> SOURCES <files...> [DEPS <targets...>] [PKG <pkg-config modules...>])
# One static library per folder; the folder's root is on the include path
# so users write #include "fs/archive.h".
function(drovek_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PKG" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
  foreach(pkg IN LISTS ARG_PKG)
    string(MAKE_C_IDENTIFIER "PC_${pkg}" var)
    pkg_check_modules(${var} REQUIRED IMPORTED_TARGET ${pkg})
    target_link_libraries(${name} PUBLIC PkgConfig::${var})
  endforeach()
endfunction()

# drovek_test(<name> SOURCES <files...> [LIBS <targets...>] [LABELS <labels...>] [GAME])
# A GoogleTest executable registered with CTest. GAME tests run with the
# game's floating-point mode (round toward zero) set for every test.
function(drovek_test name)
  cmake_parse_arguments(ARG "GAME" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_GAME)
    target_link_libraries(${name} PRIVATE drovek_test_main_game)
  else()
    target_link_libraries(${name} PRIVATE drovek_test_main)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} drovek_test_support)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE DROVEK_SOURCE_DIR="${PROJECT_SOURCE_DIR}" DROVEK_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set(props TIMEOUT 300)
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()
