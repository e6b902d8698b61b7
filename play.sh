#!/usr/bin/env bash
# Sets up, builds and starts the game.
set -euo pipefail
cd "$(dirname "$0")"

./cmake/setup.sh

BUILD_DIR=${DROVEK_BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDROVEK_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" --target drovek

cd "$BUILD_DIR"
exec ./drovek
