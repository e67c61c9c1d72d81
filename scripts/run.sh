#!/usr/bin/env bash
# Builds Tarnex (Release), makes a small JPEG and lets Tarnex turn it by 90
# degrees, scale it to 320 pixels wide and save it as PNG.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}"
ensure_current "${CURRENT_PACKAGES[@]}"

# The test command's Release build folder: configured the same way, so that
# neither command builds what the other has built. Only Tarnex is built here.
cmake --preset release
cmake --build build-release --target Tarnex

demo=build-release/demo
rm -rf "$demo"
mkdir -p "$demo"
# 640 x 480: a sky gradient with a sun, so the turn is easy to see.
convert -size 640x480 gradient:skyblue-navy -fill orange \
        -draw "circle 480,120 480,60" "$demo/sample.jpg"
echo "sample.jpg: $(identify -format '%wx%h %m' "$demo/sample.jpg")"

(cd "$demo" && ../Tarnex -r 90 -w 320 -o out.png sample.jpg)
echo "out.png: $(identify -format '%wx%h %m' "$demo/out.png")"
echo "Result: $demo/out.png"
