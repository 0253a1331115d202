#!/usr/bin/env bash
# Installs what is missing, builds, and starts the main program with the
# arguments given. Without a launcher, the program takes its options from the
# "public.pin" built beside it, handed over as a launcher would.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target Zan_Carvester zan_pin_tool
program=build/default/host/Zan_Carvester
build/default/host/zan_pin_tool handoff >/dev/null
exec "$program" "$@"
