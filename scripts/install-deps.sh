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
  python3-pil python3-numpy pngcheck gifsicle imagemagick openssl coreutils
  # the folder reads of a launcher start, counted by its end-to-end tests
  strace
  # the text of printed pages
  poppler-utils
  # UI packs made by the tests, and the script engine whose conversions the
  # script values follow
  zip nodejs
  # local servers and reference clients for the HTTP tests and benchmarks
  nginx-light curl aria2 ca-certificates
  # the 32-bit stub DLL
  g++-mingw-w64-i686 binutils-mingw-w64-i686 python3-pefile
  # the main program and the launcher: browser, sound preview, taskbar progress
  # over D-Bus, a font with the Chinese glyphs of the launcher's status line
  qt6-base-dev qt6-webengine-dev qt6-pdf-dev libsdl2-dev libsndfile1-dev fonts-wqy-microhei
  # UI packs, test sounds, a display for runs without one, the end-to-end tests
  zip unzip sox xvfb xauth dbus nodejs
  # a user's mouse on the window under Xvfb, and the window's properties
  xdotool x11-utils
  # the interface's Chinese text (and the names archives hold in that script),
  # and Qt's own words in the program's dialogs in the interface's language
  fonts-wqy-microhei qt6-translations-l10n
  # file associations of the desktop, and the tools that check them
  shared-mime-info desktop-file-utils xdg-utils
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node.js may come from another packaging that carries npm itself; Debian's
# npm is only needed where there is none.
command -v npm >/dev/null 2>&1 || missing+=(npm)

if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The end-to-end tests' npm packages, at the versions of their lock file.
e2e="$(dirname "$0")/../tests/e2e"
if [ ! -f "$e2e/node_modules/.package-lock.json" ] || ! cmp -s "$e2e/package-lock.json" "$e2e/.installed-lock.json"; then
  (cd "$e2e" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --no-update-notifier --loglevel=error && cp package-lock.json .installed-lock.json)
fi
