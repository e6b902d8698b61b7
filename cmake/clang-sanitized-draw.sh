#!/usr/bin/env bash
# The rasteriser's draw tests built by clang with AddressSanitizer and
# UndefinedBehaviorSanitizer, and run: clang's pointer-overflow check also
# reports an offset applied to a null pointer (a buffer object's arrays
# formed as pointer arithmetic on null), which g++'s does not. Needs a
# display, as every GL test. Build folder: $CLANG_SANITIZE_BUILD_DIR
# (default build-clang-sanitize beside the sources).
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${CLANG_SANITIZE_BUILD_DIR:-build-clang-sanitize}
JOBS=${JOBS:-$(nproc)}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
cmake -S . -B "$BUILD_DIR" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DDROVEK_SANITIZE=ON -DDROVEK_WERROR=ON -DDROVEK_TESTS=ON -DDROVEK_BENCH=OFF \
  -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS" --target raster_lists_gl_tests raster_gl_tests

export ASAN_OPTIONS=detect_leaks=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LIBGL_ALWAYS_SOFTWARE=1
"$BUILD_DIR/tests/raster_lists/raster_lists_gl_tests"
"$BUILD_DIR/tests/raster/raster_gl_tests"
