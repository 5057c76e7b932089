#!/usr/bin/env bash
# Runs the whole test suite: installs what is missing, builds, runs CTest.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/scripts/build.sh" "$@"
cd "$here/build"
ctest --output-on-failure -j"$(nproc)" --timeout 600
