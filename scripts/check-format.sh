#!/usr/bin/env bash
# Checks that every C++ file of the tree is formatted as .clang-format says; with --fix,
# formats them. Tables of test cases keep their columns between "// clang-format off/on".
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
if ! clang-format --dry-run -Werror "${files[@]}"; then
  echo "Some files are not formatted; run scripts/check-format.sh --fix." >&2
  exit 1
fi
