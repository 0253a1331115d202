#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a short time on its seed
# corpus. FUZZ_SECONDS sets the time per target (default 20).
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
seconds=${FUZZ_SECONDS:-20}
[ -f fuzz/CMakeLists.txt ] || { echo "no fuzz targets"; exit 0; }
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
for target in build/fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  work=$(mktemp -d)
  mkdir "$work/corpus" "$work/cwd"
  seeds="build/fuzz/fuzz/corpus/${name#fuzz_}"
  [ -d "$seeds" ] && cp -r "$seeds"/. "$work/corpus"/
  echo "== $name for ${seconds}s"
  # Targets that call the script functions may write files with relative
  # names: they run in a folder of their own.
  (cd "$work/cwd" && "$top/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$top/build/fuzz/" "$work/corpus") 2>&1 | tail -n 3
  rm -rf "$work"
done
