#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing need. Packages that
# are already present are left alone, so a second run costs only dpkg queries.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git python3
  clang libclang-rt-14-dev
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # libraries
  zlib1g-dev libdeflate-dev libbz2-dev libpng-dev libfmt-dev libcrypto++-dev
  libboost-dev libboost-system-dev libboost-regex-dev libssl-dev libminizip-dev
  # independent checkers used by the tests
  python3-pil pngcheck gifsicle imagemagick openssl coreutils
  # local servers and reference clients for the HTTP tests and benchmarks
  nginx-light curl aria2 ca-certificates
  # the launcher's window (Qt Widgets; a font with the Chinese glyphs of its
  # status line)
  qt6-base-dev fonts-wqy-microhei
  # the 32-bit stub DLL
  g++-mingw-w64-i686 binutils-mingw-w64-i686 python3-pefile
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
