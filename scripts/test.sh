#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh
# The benchmarks are built too (so they keep compiling); CTest does not run them.
scripts/build.sh -DVELUNOR_BUILD_BENCHMARKS=ON
ctest --test-dir "${VELUNOR_BUILD_DIR:-build}" --output-on-failure -j "$(nproc)"
