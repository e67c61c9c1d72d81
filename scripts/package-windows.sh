#!/usr/bin/env bash
# Makes the release packages of the Windows programs:
#   build-win32/Tarnex-<version>-win32.zip   (the shipped 32-bit programs)
#   build-win64/Tarnex-<version>-win64.zip
# each holding one folder Tarnex-<version>-winNN/ with Tarnex.exe,
# FreeImage.dll, Help\, Kelvardin.exe, README.md and licenses\ (the licences
# of FreeImage and of what FreeImage.dll holds: libjpeg-turbo, libpng,
# zlib). Builds FreeImage for Windows and both programs first where needed;
# the version is Tarnex's version resource.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
source scripts/packages.sh
ensure_packages "${FREEIMAGE_WIN_PACKAGES[@]}" googletest python3

bash scripts/build-freeimage-win.sh
freeimage_root=$root/build-freeimage-win
version=$(sed -nE 's/^#define VERSION_NUMBERS +([0-9]+),([0-9]+),.*/\1.\2/p' tarnex/resources/tarnex.rc)
if [ -z "$version" ]; then
  echo "No VERSION_NUMBERS in tarnex/resources/tarnex.rc" >&2
  exit 1
fi

for target in win32:i686 win64:x86_64; do
  name=${target%%:*}
  folder=$root/build-$name
  cmake -S . -B "$folder" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-${target#*:}.cmake" \
        -DFREEIMAGE_ROOT="$freeimage_root" -DWARNINGS_AS_ERRORS=ON >/dev/null
  cmake --build "$folder" --target Tarnex Kelvardin >/dev/null
  package=Tarnex-$version-$name
  stage=$folder/package
  rm -rf "$stage"
  mkdir -p "$stage/$package/licenses"
  cp "$folder/Tarnex.exe" "$folder/FreeImage.dll" "$folder/Kelvardin.exe" README.md \
     "$stage/$package/"
  cp -r tarnex/Help "$stage/$package/Help"
  cp "$freeimage_root"/licenses/* "$stage/$package/licenses/"
  cp /usr/share/doc/libz-mingw-w64-dev/copyright "$stage/$package/licenses/zlib-copyright.txt"
  rm -f "$folder/$package.zip"
  (cd "$stage" && cmake -E tar cf "$folder/$package.zip" --format=zip "$package")
  echo "$folder/$package.zip"
done
