# The rasteriser's draw tests as the clang tree (cmake/clang-build.sh, which
# test.sh builds before the tests run, with the sanitizers) built them:
# clang's pointer-overflow check also reports an offset added to a null
# pointer, such as a buffer object's arrays formed by pointer arithmetic,
# which g++'s does not.
set(CLANG_TREE ${PROJECT_SOURCE_DIR}/build-clang)
add_test(NAME clang.raster_draw
         COMMAND sh -c "\"$0\" && \"$1\""
                 ${CLANG_TREE}/tests/raster_lists/raster_lists_gl_tests ${CLANG_TREE}/tests/raster/raster_gl_tests)
set_tests_properties(clang.raster_draw PROPERTIES LABELS "clang;gl" TIMEOUT 1800)
