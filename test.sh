#!/usr/bin/env bash
# Sets up, builds the three trees the tests need and runs every test:
#   1. the game, tools and tests with AddressSanitizer and
#      UndefinedBehaviorSanitizer (build-test), warnings as errors;
#   2. the whole tree with clang and the same sanitizers (build-clang),
#      warnings as errors: built; of its tests only the rasteriser's draw
#      tests run (clang.raster_draw);
#   3. the libFuzzer targets with clang (build-fuzz) and their seeds.
# Then ctest runs the tests only (the fuzz targets for a few seconds each on
# their seeds). A build that fails stops here with the end of its log.
# Extra arguments go to ctest (for example -L gl or -R Crc).
# DROVEK_CLANG=0 leaves out the clang build, DROVEK_FUZZ=0 the fuzz build
# and its smoke tests.
set -euo pipefail
cd "$(dirname "$0")"

./cmake/setup.sh

BUILD_DIR=${DROVEK_TEST_BUILD_DIR:-build-test}
JOBS=${JOBS:-$(nproc)}
export JOBS
# One object cache for every tree and every clone: paths below the sources
# are hashed relative to them.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}

mkdir -p "$BUILD_DIR"
LOGS=$(cd "$BUILD_DIR" && pwd)/logs
mkdir -p "$LOGS"

steps=2
[ "${DROVEK_CLANG:-1}" = 0 ] || steps=$((steps + 1))
[ "${DROVEK_FUZZ:-1}" = 0 ] || steps=$((steps + 1))
step=0

# step <name> <log> <command...>: runs a build step with its output in its
# log; says how long it took, or shows the log's end and stops.
run_step() {
  local name=$1 log=$2
  shift 2
  step=$((step + 1))
  echo "test.sh: [$step/$steps] $name (log: $log)"
  local start=$SECONDS
  if ! "$@" >"$log" 2>&1; then
    echo "test.sh: [$step/$steps] $name FAILED after $((SECONDS - start)) s; the end of its log:" >&2
    tail -n 40 "$log" >&2
    exit 1
  fi
  echo "test.sh: [$step/$steps] $name done in $((SECONDS - start)) s"
}

sanitizer_build() {
  cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Debug -DDROVEK_SANITIZE=ON -DDROVEK_TESTS=ON -DDROVEK_WERROR=ON &&
    cmake --build "$BUILD_DIR" -j "$JOBS"
}

run_step "sanitizer build in $BUILD_DIR" "$LOGS/build-test.log" sanitizer_build
CTEST_ARGS=()
if [ "${DROVEK_CLANG:-1}" != 0 ]; then
  run_step "clang build in build-clang" "$LOGS/build-clang.log" ./cmake/clang-build.sh
else
  CTEST_ARGS+=(-LE clang)
fi
if [ "${DROVEK_FUZZ:-1}" != 0 ]; then
  run_step "fuzz build in build-fuzz" "$LOGS/build-fuzz.log" ./fuzz/run.sh build
elif [ "${DROVEK_CLANG:-1}" = 0 ]; then
  CTEST_ARGS=(-LE 'clang|fuzz')
else
  CTEST_ARGS+=(-LE fuzz)
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LIBGL_ALWAYS_SOFTWARE=1

step=$((step + 1))
echo "test.sh: [$step/$steps] tests"
CTEST=(ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS" "${CTEST_ARGS[@]}" "$@")
if [ -z "${DISPLAY:-}" ]; then
  # GL tests need a display: run the whole suite inside a virtual one.
  # The server's own messages go to a file beside the build, for a test
  # that could not connect. Without -noreset the server starts itself anew
  # whenever its last client leaves, and closes the connections that come
  # meanwhile: between tests, often when few run at once.
  xvfb-run -a -e "$BUILD_DIR/xvfb.log" -s "-screen 0 1024x768x24 -noreset" "${CTEST[@]}"
else
  "${CTEST[@]}"
fi
