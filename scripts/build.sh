#!/usr/bin/env bash
# Configures and builds into build/ (extra arguments go to the configure step).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build "$@" >/dev/null
cmake --build build -j"$(nproc)"
