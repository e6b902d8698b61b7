# Helpers shared by every folder's CMakeLists.txt.

# drovek_library(<name> [SOURCES <files...>] [DEPS <targets...>] [PKG <pkg-config modules...>] [LIBS <libs...>])
# Without SOURCES, every .cpp and .c file of the folder is taken.
# One static library per folder; the folder's root is on the include path
# so users write #include "fs/archive.h".
function(drovek_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PKG;LIBS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  if(ARG_LIBS)
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  endif()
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

# drovek_test(<name> [SOURCES <files...>] [LIBS <targets...>] [LABELS <labels...>] [TIMEOUT <seconds>]
#             [GAME] [SERIAL] [WHOLE])
# Without SOURCES, every *_test.cpp file of the folder is taken. SERIAL tests
# run alone (whole programs that pace themselves on the clock). A WHOLE
# program is one CTest test instead of one per case, so a costly set-up that
# its cases share (a database server) runs once. TIMEOUT (default 1800) is
# when CTest gives a case up as hung: far beyond what a case takes on a busy
# or small machine, so it only ends a real hang.
# A GoogleTest executable registered with CTest. GAME tests run with the
# game's floating-point mode (round toward zero) set for every test.
function(drovek_test name)
  cmake_parse_arguments(ARG "GAME;SERIAL;WHOLE" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  endif()
  if(NOT ARG_SOURCES)
    message(STATUS "${name}: no test sources, no test program")
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_GAME)
    target_link_libraries(${name} PRIVATE drovek_test_main_game)
  else()
    target_link_libraries(${name} PRIVATE drovek_test_main)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} drovek_test_support)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE DROVEK_SOURCE_DIR="${PROJECT_SOURCE_DIR}" DROVEK_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 1800)
  endif()
  set(props TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  if(ARG_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  if(ARG_WHOLE)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ${props})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 600 PROPERTIES ${props})
  endif()
endfunction()

# drovek_game_with_levels(<target> <output> <folder>)
# The game program with a data set of its own: the sources of data/src and
# the level sources of <folder> (readable .lvl files) compiled by the data
# build and packed onto the program, as `drovek` is made. The plain files
# (the SID tunes) go to <target>/root beside <output>.
function(drovek_game_with_levels target output folder)
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${target})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/data/src/* ${folder}/*)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${work}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/data/src ${work}/src
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${folder} ${work}/src/added
    COMMAND make_data ${work}/src ${work}/data ${work}/root
    COMMAND ${CMAKE_COMMAND} -E rm -f ${output}
    COMMAND packer ${work}/game.dat ${work}/data $<TARGET_FILE:drovek_program> ${output}
    DEPENDS make_data packer drovek_program ${sources}
    COMMENT "Building the data set with the levels of ${folder}"
    VERBATIM)
  add_custom_target(${target} DEPENDS ${output})
endfunction()
