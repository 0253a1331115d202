#!/usr/bin/env bash
# Installs what is missing, builds, and starts the main program with the
# arguments given.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default
program=build/default/host/Zan_Carvester
if [ ! -x "$program" ]; then
  echo "The main program is not built yet: this checkout holds the libraries and their tests only." >&2
  exit 1
fi
exec "$program" "$@"
