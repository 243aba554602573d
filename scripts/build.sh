#!/usr/bin/env bash
# Configures and builds the project in ./build (or $VELUNOR_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${VELUNOR_BUILD_DIR:-build}"
BUILD_TYPE="${VELUNOR_BUILD_TYPE:-RelWithDebInfo}"
# A developer build carries the test-only automation driver, which the start-up tests need;
# pass -DVELUNOR_AUTOMATION=OFF for a build without it.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE" -DVELUNOR_AUTOMATION=ON "$@" >/dev/null
cmake --build "$BUILD_DIR"
