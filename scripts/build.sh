#!/usr/bin/env bash
# Configures and builds into build/ (extra arguments go to the configure step).
# Everything it says goes to standard error, so that "./start.sh /C DIR > LIST.TXT"
# keeps the build out of LIST.TXT; a build with nothing to do says nothing.
set -euo pipefail
exec 1>&2
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build "$@" >/dev/null
cmake --build build -j"$(nproc)" | { grep -v -E '^\[ *[0-9]+%\] Built target ' || true; }
