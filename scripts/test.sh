#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh
# The tree is formatted as .clang-format says (scripts/check-format.sh --fix formats it).
scripts/check-format.sh
# The benchmarks are built too (so they keep compiling); CTest does not run them. Warnings are
# errors here, and the program carries the automation driver the start-up tests drive it with.
scripts/build.sh -DVELUNOR_BUILD_BENCHMARKS=ON -DVELUNOR_WARNINGS_AS_ERRORS=ON -DVELUNOR_AUTOMATION=ON
ctest --test-dir "${VELUNOR_BUILD_DIR:-build}" --output-on-failure -j "$(nproc)"
