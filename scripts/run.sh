#!/usr/bin/env bash
# Installs what is missing, builds, and starts the main program, opening the
# archives and sprite files given as arguments. Without a launcher, the
# program takes its options from the "public.pin" built beside it, handed over
# as a launcher would, with the files to open.
set -euo pipefail
# The files are named from where the user stands, before the move to the checkout.
openfiles=""
for file in "$@"; do
  openfiles+="${openfiles:+\\n}$(realpath -m -- "$file")"
done
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target Zan_Carvester zan_pin_tool
entries=()
[ -n "$openfiles" ] && entries=("Zan_Carvester/openfiles=$openfiles")
build/default/host/zan_pin_tool handoff "${entries[@]}" >/dev/null
exec build/default/host/Zan_Carvester
