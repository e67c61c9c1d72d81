#!/usr/bin/env bash
# Fetches the standard picture test suites that Tarnex's process tests read,
# from Debian's source packages, into build-suites/:
#   bmpsuite/g, q, b  bmpsuite's good, questionable and bad BMPs, and html/
#                     with its reference pictures (as the source package
#                     pillow ships them in Tests/images/bmp)
#   pngsuite/         PngSuite as libpng1.6 ships it (contrib/pngsuite)
#   testpngs/         libpng's own test pictures (contrib/testpngs): every
#                     colour type and bit depth with and without tRNS and gAMA
#   photos/exiftool/  the JPEGs of libimage-exiftool-perl's tests (t/images):
#                     cameras' maker notes, XMP, IPTC, Photoshop's resources
#   photos/pillow/    pillow's test JPEGs (Tests/images) that carry EXIF,
#                     IPTC, XMP, an ICC profile or an orientation
# Only these folders are kept (about 2.5 MB); the source packages (about 50 MB
# to download) and the private apt state are removed again. Each part is
# fetched once: the three suites while build-suites/ready is there, the
# photos while build-suites/photos/ready is; remove build-suites/ (or
# photos/) to fetch again.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
source scripts/debian-sources.sh
ensure_packages "${SUITES_PACKAGES[@]}"

out=build-suites
if [ -f "$out/ready" ] && [ -f "$out/photos/ready" ]; then
  echo "Picture suites are in $out"
  exit 0
fi
[ -f "$out/ready" ] || rm -rf "$out"
rm -rf "$out/src" "$out/photos"
mkdir -p "$out/src"
out=$(cd "$out" && pwd)
prepare_private_apt "$out/src/apt"
pillow_version=$(take_source pillow "$out/src")
pillow=$out/src/pillow/tree

if [ ! -f "$out/ready" ]; then
  png_version=$(take_source libpng1.6 "$out/src")
  mkdir -p "$out/bmpsuite" "$out/pngsuite" "$out/testpngs"
  bmp=$pillow/Tests/images/bmp
  cp -r "$bmp/g" "$bmp/q" "$bmp/b" "$bmp/html" "$bmp/README.txt" "$out/bmpsuite/"
  png=$out/src/libpng1.6/tree/contrib
  cp "$png"/pngsuite/*.png "$png/pngsuite/README" "$out/pngsuite/"
  cp "$png"/testpngs/*.png "$out/testpngs/"
  cp "$png/../LICENSE" "$out/pngsuite/libpng-LICENSE"
  {
    echo "pillow $pillow_version"
    echo "libpng1.6 $png_version"
  } >"$out/versions"
  touch "$out/ready"
fi

exiftool_version=$(take_source libimage-exiftool-perl "$out/src")
exiftool=$out/src/libimage-exiftool-perl/tree
mkdir -p "$out/photos/exiftool" "$out/photos/pillow"
cp "$exiftool"/t/images/*.jpg "$out/photos/exiftool/"
cp "$exiftool/debian/copyright" "$out/photos/exiftool/exiftool-copyright"
# Pillow's JPEGs with metadata or an orientation: those that carry an
# EXIF block, Photoshop's resources (IPTC), an XMP packet or an ICC
# profile, but for those it made malformed on purpose (their names say so)
# and those above 200 KB.
for jpeg in "$pillow"/Tests/images/*.jpg; do
  [ "$(stat -c %s "$jpeg")" -le 204800 ] || continue
  case "$(basename "$jpeg")" in
    *bad*|*broken*|*invalid*|*truncated*|*typeerror*|*zerodivision*|*ff00*|*offset*|*after-SOF*)
      continue ;;
  esac
  if LC_ALL=C grep -qa -e 'Exif' -e 'Photoshop 3.0' -e 'http://ns.adobe.com/xap/1.0/' \
      -e 'ICC_PROFILE' "$jpeg"; then
    cp "$jpeg" "$out/photos/pillow/"
  fi
done
cp "$pillow/LICENSE" "$out/photos/pillow/pillow-LICENSE"
{
  echo "libimage-exiftool-perl $exiftool_version"
  echo "pillow $pillow_version"
} >"$out/photos/versions"
rm -rf "$out/src"
touch "$out/photos/ready"
echo "Picture suites fetched into $out ($(du -sh "$out" | cut -f1))"
