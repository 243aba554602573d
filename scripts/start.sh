#!/usr/bin/env bash
# Installs what is needed, builds the program and starts it. Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh
scripts/build.sh
exec "${VELUNOR_BUILD_DIR:-build}/bin/velunor" "$@"
