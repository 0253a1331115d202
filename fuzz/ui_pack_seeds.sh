#!/bin/sh
# Seeds of fuzz_ui_pack: small UI packs made by Info-ZIP zip, plain, stored,
# encrypted with the fuzz target's password "key", written from a pipe, and
# one whose Zip64 end records claim 2^31 - 1 items.
set -eu
out=$1
tools="$(cd "$(dirname "$0")/.." && pwd)/tests/uipack/uipack_tools.py"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir css
printf '<html><body>index</body></html>\n' > index.htm
printf 'body { margin: 0; }\n' > css/main.css
: > empty.txt
zip -q -X -D "$out/deflated.zip" index.htm css/main.css empty.txt
zip -q -X -D -0 "$out/stored.zip" index.htm css/main.css
zip -q -X -D -P key "$out/encrypted.zip" index.htm css/main.css
printf 'piped' | zip -q -P key "$out/piped.zip" -
cp "$out/deflated.zip" "$out/claims-more.zip"
/usr/bin/python3 "$tools" claim-count "$out/claims-more.zip" 2147483647
