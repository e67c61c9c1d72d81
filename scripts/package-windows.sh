#!/usr/bin/env bash
# Makes the release files of the Windows programs in build-packages/:
#   Tarnex-<version>-win32.zip    the shipped 32-bit programs
#   Tarnex-<version>-win64.zip
#   Tarnex-<version>-setup.exe    the installer of the 32-bit programs
# Each zip holds one folder Tarnex-<version>-winNN\ with Tarnex.exe,
# FreeImage.dll, Help\, Kelvardin.exe, README.txt (for users, with Windows
# line ends), NOTICES.txt and licenses\ (the licence of every component the
# programs and FreeImage.dll hold); the installer (release/tarnex.nsi,
# NSIS, made by scripts/make-setup.sh) installs the same files. The
# programs come from Release builds, build-win32/ and build-win64-release/,
# and are stripped in the packages.
# Builds FreeImage for Windows and both programs first where needed; the
# version is Tarnex's version resource.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
source scripts/packages.sh
ensure_packages "${FREEIMAGE_WIN_PACKAGES[@]}" "${RELEASE_PACKAGES[@]}"

bash scripts/build-freeimage-win.sh
freeimage_root=$root/build-freeimage-win
version_numbers=$(sed -nE 's/^#define VERSION_NUMBERS +([0-9]+),([0-9]+),([0-9]+),([0-9]+)$/\1.\2.\3.\4/p' \
                  platform/windows/version.rc)
version=$(cut -d. -f1,2 <<<"$version_numbers")
if [ -z "$version" ]; then
  echo "No VERSION_NUMBERS in platform/windows/version.rc" >&2
  exit 1
fi
out=$root/build-packages
mkdir -p "$out"

# Windows line ends for the texts that users open.
crlf() { sed 's/\r*$/\r/' "$1"; }

for target in win32:i686:build-win32 win64:x86_64:build-win64-release; do
  IFS=: read -r name arch folder <<<"$target"
  folder=$root/$folder
  cmake -S . -B "$folder" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-$arch.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DFREEIMAGE_ROOT="$freeimage_root" \
        -DWARNINGS_AS_ERRORS=ON >/dev/null
  cmake --build "$folder" --target Tarnex Kelvardin >/dev/null
  package=Tarnex-$version-$name
  stage=$folder/package/$package
  rm -rf "$folder/package"
  mkdir -p "$stage/licenses"
  for file in Tarnex.exe Kelvardin.exe FreeImage.dll; do
    "$arch-w64-mingw32-strip" --strip-all -o "$stage/$file" "$folder/$file"
  done
  cp -r tarnex/Help "$stage/Help"
  crlf release/README.txt >"$stage/README.txt"
  crlf release/NOTICES.txt >"$stage/NOTICES.txt"
  cp "$freeimage_root"/licenses/* "$stage/licenses/"
  cp /usr/share/doc/libz-mingw-w64-dev/copyright "$stage/licenses/zlib-copyright.txt"
  # The C runtime and winpthreads, linked in statically; the GCC runtime
  # libraries with their exception.
  cp "/usr/share/doc/mingw-w64-${arch//_/-}-dev/copyright" "$stage/licenses/mingw-w64-copyright.txt"
  cp /usr/share/doc/gcc-mingw-w64-base/copyright "$stage/licenses/gcc-runtime-copyright.txt"
  rm -f "$out/$package.zip"
  (cd "$folder/package" && cmake -E tar cf "$out/$package.zip" --format=zip "$package")
  echo "$out/$package.zip"
done

# The installer, of the 32-bit package's files.
setup=$out/Tarnex-$version-setup.exe
bash scripts/make-setup.sh "$root/build-win32/package/Tarnex-$version-win32" \
  "$version_numbers" "$setup"
echo "$setup"
