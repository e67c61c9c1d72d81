#!/usr/bin/env bash
# Fetches the standard picture test suites that Tarnex's process tests read,
# from Debian's source packages, into build-suites/:
#   bmpsuite/g, q, b  bmpsuite's good, questionable and bad BMPs, and html/
#                     with its reference pictures (as the source package
#                     pillow ships them in Tests/images/bmp)
#   pngsuite/         PngSuite as libpng1.6 ships it (contrib/pngsuite)
#   testpngs/         libpng's own test pictures (contrib/testpngs): every
#                     colour type and bit depth with and without tRNS and gAMA
# Only these folders are kept (about 2 MB); the source packages (about 42 MB
# to download) and the private apt state are removed again. A second run
# does nothing while build-suites/ready is there; remove build-suites/ to
# fetch again.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
source scripts/debian-sources.sh
ensure_packages "${SUITES_PACKAGES[@]}"

out=build-suites
if [ -f "$out/ready" ]; then
  echo "Picture suites are in $out"
  exit 0
fi
rm -rf "$out"
mkdir -p "$out/src"
out=$(cd "$out" && pwd)
prepare_private_apt "$out/src/apt"
pillow_version=$(take_source pillow "$out/src")
png_version=$(take_source libpng1.6 "$out/src")

mkdir -p "$out/bmpsuite" "$out/pngsuite" "$out/testpngs"
bmp=$out/src/pillow/tree/Tests/images/bmp
cp -r "$bmp/g" "$bmp/q" "$bmp/b" "$bmp/html" "$bmp/README.txt" "$out/bmpsuite/"
png=$out/src/libpng1.6/tree/contrib
cp "$png"/pngsuite/*.png "$png/pngsuite/README" "$out/pngsuite/"
cp "$png"/testpngs/*.png "$out/testpngs/"
cp "$png/../LICENSE" "$out/pngsuite/libpng-LICENSE"
{
  echo "pillow $pillow_version"
  echo "libpng1.6 $png_version"
} >"$out/versions"
rm -rf "$out/src"
touch "$out/ready"
echo "Picture suites fetched into $out ($(du -sh "$out" | cut -f1))"
