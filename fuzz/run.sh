#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs them.
#
#   fuzz/run.sh build                      configure and build, write the seeds
#   fuzz/run.sh list                       the targets
#   fuzz/run.sh smoke <target> [seconds]   one target on its seeds (CI; default 4 s)
#   fuzz/run.sh run <seconds> [target...]  each target (default: all) for that long,
#                                          one after the other, its corpus kept
#   fuzz/run.sh coverage [target...]       what each target's seeds and kept corpus
#                                          reach: covered edges, and the functions of
#                                          the game's sources they enter
#
# The build folder is $FUZZ_BUILD_DIR (default build-fuzz). A finding stops
# the target with its report; the input is saved in the build folder's
# findings/ and the script exits non-zero.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
JOBS=${JOBS:-$(nproc)}
SEEDS="$BUILD_DIR/seeds"

targets() {
  for source in fuzz/fuzz_*.cpp; do
    basename "$source" .cpp
  done
}

build() {
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
  cmake -S . -B "$BUILD_DIR" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g" "-DCMAKE_C_FLAGS_DEBUG=-O1 -g" \
    -DDROVEK_FUZZ=ON -DDROVEK_TESTS=OFF -DDROVEK_BENCH=OFF -DDROVEK_WERROR=ON >/dev/null
  cmake --build "$BUILD_DIR" -j "$JOBS" --target drovek_fuzz
  rm -rf "$SEEDS"
  "$BUILD_DIR/fuzz/make_seeds" "$SEEDS"
}

# fuzz <target> <seconds> <corpus folder>
fuzz() {
  local target=$1 seconds=$2 corpus=$3
  local binary="$BUILD_DIR/fuzz/$target"
  if [ ! -x "$binary" ]; then
    echo "fuzz: $target is not built (fuzz/run.sh build)" >&2
    return 1
  fi
  mkdir -p "$corpus" "$SEEDS/$target" "$BUILD_DIR/findings"
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} \
  UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
    "$binary" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 \
      -artifact_prefix="$BUILD_DIR/findings/$target-" "$corpus" "$SEEDS/$target"
}

case "${1:-}" in
  build)
    build
    ;;
  list)
    targets
    ;;
  smoke)
    target=${2:?target}
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    fuzz "$target" "${3:-4}" "$scratch"
    ;;
  run)
    seconds=${2:?seconds}
    shift 2
    list=("$@")
    if [ ${#list[@]} -eq 0 ]; then
      mapfile -t list < <(targets)
    fi
    for target in "${list[@]}"; do
      echo "== $target"
      fuzz "$target" "$seconds" "$BUILD_DIR/corpus/$target"
    done
    ;;
  coverage)
    shift
    list=("$@")
    if [ ${#list[@]} -eq 0 ]; then
      mapfile -t list < <(targets)
    fi
    for target in "${list[@]}"; do
      mkdir -p "$BUILD_DIR/corpus/$target"
      report=$(ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} "$BUILD_DIR/fuzz/$target" -runs=0 -print_coverage=1 \
        "$BUILD_DIR/corpus/$target" "$SEEDS/$target" 2>&1) || true
      edges=$(grep -m1 -o 'INITED cov: [0-9]*' <<<"$report" | grep -o '[0-9]*$' || echo 0)
      functions=$(grep '^COVERED_FUNC:' <<<"$report" | grep -v -e '/fuzz/' -e '/tests/' -c || true)
      echo "$target: $edges edges, $functions functions of the game entered"
    done
    ;;
  *)
    sed -n '2,16p' "$0"
    exit 2
    ;;
esac
