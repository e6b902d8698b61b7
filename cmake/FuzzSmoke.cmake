# The fuzz smoke of the test run: every target runs for a few seconds on its
# seed corpus, from the clang tree of the fuzz targets that `fuzz/run.sh
# build` keeps in build-fuzz beside the sources (test.sh builds it before
# ctest starts; a target that is not built fails its test). Longer runs: see
# the README.
file(GLOB FUZZ_SMOKE_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/fuzz/fuzz_*.cpp)
set(FUZZ_SCRIPT ${PROJECT_SOURCE_DIR}/fuzz/run.sh)
set(FUZZ_SMOKE_SECONDS 4)

foreach(source IN LISTS FUZZ_SMOKE_SOURCES)
  get_filename_component(target ${source} NAME_WE)
  add_test(NAME fuzz.${target} COMMAND ${FUZZ_SCRIPT} smoke ${target} ${FUZZ_SMOKE_SECONDS})
  # The limit only catches a hung target: a busy host stretches the start.
  set_tests_properties(fuzz.${target} PROPERTIES LABELS fuzz TIMEOUT 1800)
endforeach()
