#!/usr/bin/env bash
# Configures and builds the whole tree with clang, every warning an error,
# with AddressSanitizer and UndefinedBehaviorSanitizer, in $CLANG_BUILD_DIR
# (default build-clang beside the sources). The test run takes the
# rasteriser's draw tests from it (clang.raster_draw).
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${CLANG_BUILD_DIR:-build-clang}
JOBS=${JOBS:-$(nproc)}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
# The test programs are listed when ctest runs, not after each link: the
# build itself runs none of them.
cmake -S . -B "$BUILD_DIR" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DDROVEK_SANITIZE=ON -DDROVEK_WERROR=ON -DDROVEK_TESTS=ON -DDROVEK_BENCH=ON -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST \
  >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS"
