#!/usr/bin/env bash
# Sets up, builds (with AddressSanitizer and UndefinedBehaviorSanitizer,
# warnings as errors) and runs every test; the tests include the clang
# build of the whole tree and the fuzz smoke. Extra arguments go to ctest
# (for example -L gl or -R Crc).
set -euo pipefail
cd "$(dirname "$0")"

./cmake/setup.sh

BUILD_DIR=${DROVEK_TEST_BUILD_DIR:-build-test}
JOBS=${JOBS:-$(nproc)}
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Debug -DDROVEK_SANITIZE=ON -DDROVEK_TESTS=ON -DDROVEK_WERROR=ON >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LIBGL_ALWAYS_SOFTWARE=1

CTEST=(ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS" "$@")
if [ -z "${DISPLAY:-}" ]; then
  # GL tests need a display: run the whole suite inside a virtual one.
  # The server's own messages go to a file beside the build, for a test
  # that could not connect.
  xvfb-run -a -e "$BUILD_DIR/xvfb.log" -s "-screen 0 1024x768x24" "${CTEST[@]}"
else
  "${CTEST[@]}"
fi
