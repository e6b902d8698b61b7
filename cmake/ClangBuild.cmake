# The clang build of the test run: cmake/clang-build.sh configures and
# builds the whole tree (libraries, tools, data generator, tests, bench)
# with clang in build-clang beside the sources, warnings as errors. Its
# test programs are built, not run: the suite runs on this build's.
add_test(NAME clang.build COMMAND ${PROJECT_SOURCE_DIR}/cmake/clang-build.sh)
set_tests_properties(clang.build PROPERTIES LABELS clang TIMEOUT 1800)

# The draw tests of the rasteriser built by clang with the sanitizers, and
# run (cmake/clang-sanitized-draw.sh): its pointer-overflow check catches
# an offset added to a null pointer, g++'s does not.
add_test(NAME clang.sanitized_draw COMMAND ${PROJECT_SOURCE_DIR}/cmake/clang-sanitized-draw.sh)
set_tests_properties(clang.sanitized_draw PROPERTIES LABELS "clang;gl" TIMEOUT 1800)
