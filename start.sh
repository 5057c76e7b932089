#!/usr/bin/env bash
# Brings up our PC: installs what is missing, builds, and boots the default machine
# (created on first use) to its C:\> prompt. Arguments go to hvdos.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/scripts/build.sh"
exec "$here/build/bin/hvdos" "$@"
