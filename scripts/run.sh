#!/usr/bin/env bash
# Installs what is missing, builds, and starts the main program, opening the
# archives and sprite files given as arguments. Without a launcher, the
# program takes its options from the "public.pin" built beside it, handed over
# as a launcher would, with the files to open.
#
# --sample among the arguments also writes a small sample archive with the
# interface tests' fixture builder (build/sample/game.vro: sprites of
# versions 2, 4 and 6, a sound, a text entry; beside it a lone sprite file,
# PNG pictures to import, a file list to check and, in broken/, damaged
# files) and opens it.
set -euo pipefail
# The files are named from where the user stands, before the move to the checkout.
sample=false
openfiles=""
for file in "$@"; do
  if [ "$file" = "--sample" ]; then
    sample=true
    continue
  fi
  openfiles+="${openfiles:+\\n}$(realpath -m -- "$file")"
done
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target Zan_Carvester zan_pin_tool
if $sample; then
  /usr/bin/python3 ui/e2e/ui_fixtures.py build/sample
  openfiles+="${openfiles:+\\n}$PWD/build/sample/game.vro"
fi
entries=()
[ -n "$openfiles" ] && entries=("Zan_Carvester/openfiles=$openfiles")
build/default/host/zan_pin_tool handoff "${entries[@]}" >/dev/null
exec build/default/host/Zan_Carvester
