# The fuzz smoke of the test run: fuzz/run.sh builds the clang tree of the
# fuzz targets (once, as the fixture of the others) in build-fuzz beside the
# sources, then every target runs for a few seconds on its seed corpus.
# Longer runs: see the README.
file(GLOB FUZZ_SMOKE_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/fuzz/fuzz_*.cpp)
set(FUZZ_SCRIPT ${PROJECT_SOURCE_DIR}/fuzz/run.sh)
set(FUZZ_SMOKE_SECONDS 4)

add_test(NAME fuzz.build COMMAND ${FUZZ_SCRIPT} build)
set_tests_properties(fuzz.build PROPERTIES FIXTURES_SETUP fuzz LABELS fuzz TIMEOUT 1800)
foreach(source IN LISTS FUZZ_SMOKE_SOURCES)
  get_filename_component(target ${source} NAME_WE)
  add_test(NAME fuzz.${target} COMMAND ${FUZZ_SCRIPT} smoke ${target} ${FUZZ_SMOKE_SECONDS})
  set_tests_properties(fuzz.${target} PROPERTIES FIXTURES_REQUIRED fuzz LABELS fuzz TIMEOUT 120)
endforeach()
