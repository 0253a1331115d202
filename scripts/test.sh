#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test of the normal build.
# With --sanitize it does the same under AddressSanitizer + UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=default
[ "${1:-}" = "--sanitize" ] && preset=sanitize
bash scripts/install-deps.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
ctest --preset "$preset"
