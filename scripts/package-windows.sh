#!/usr/bin/env bash
# Makes the release files of the Windows programs in build-packages/:
#   Tarnex-<version>-win32.zip    the shipped 32-bit programs
#   Tarnex-<version>-win64.zip
#   Tarnex-<version>-setup.exe    the installer: the 64-bit programs on
#                                 64-bit Windows, else the 32-bit ones
#   Tarnex-<version>-source.zip   the project's source, with the build files
#                                 and stand-ins of FreeImage.dll
# Each zip of programs holds one folder Tarnex-<version>-winNN\ with
# Tarnex.exe, Tarnex.com (its console companion), FreeImage.dll, Help\, Kelvardin.exe, README.txt (for users),
# NOTICES.txt (per file, every component it holds) and licenses\ (plain
# licence texts), all texts with Windows line ends; the installer
# (release/tarnex.nsi, NSIS, made by scripts/make-setup.sh) installs the
# same files. The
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

# The versions of the Debian source packages that FreeImage.dll and
# TurboJPEG are built from, for NOTICES.txt: "@freeimage@" and the others.
sources_named() {
  local script="" package source_version
  while read -r package source_version; do
    script+="s|@$package@|$source_version|g;"
  done <"$freeimage_root/sources.txt"
  sed "$script"
}

# debian_copyright FILE NAME: Debian's copyright file as licenses/NAME,
# with every text of /usr/share/common-licenses it names put beside it as
# <text>.txt and named so ($stage is the package folder).
debian_copyright() {
  local file=$1 name=$2 text
  for text in $(grep -o '/usr/share/common-licenses/[A-Za-z0-9.+-]*[A-Za-z0-9+-]' "$file" | sort -u); do
    crlf "$(readlink -f "$text")" >"$stage/licenses/$(basename "$text").txt"
  done
  sed -E 's|/usr/share/common-licenses/([A-Za-z0-9.+-]*[A-Za-z0-9+-])|\1.txt in this folder|g' "$file" |
    crlf /dev/stdin >"$stage/licenses/$name"
}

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
  for file in Tarnex.exe Tarnex.com Kelvardin.exe FreeImage.dll; do
    "$arch-w64-mingw32-strip" --strip-all -o "$stage/$file" "$folder/$file"
  done
  cp -r tarnex/Help "$stage/Help"
  crlf release/README.txt >"$stage/README.txt"
  crlf release/NOTICES.txt | sources_named >"$stage/NOTICES.txt"
  for file in "$freeimage_root"/licenses/*; do
    crlf "$file" >"$stage/licenses/$(basename "$file")"
  done
  # The C runtime and winpthreads, linked in statically; the GCC runtime
  # libraries with their exception; NSIS, whose uninstaller an install
  # adds. Debian's copyright files name the licence texts of Debian's
  # common-licenses folder, which a Windows user does not have: those texts
  # are put beside them and named there.
  debian_copyright "/usr/share/doc/mingw-w64-${arch//_/-}-dev/copyright" mingw-w64-copyright.txt
  debian_copyright /usr/share/doc/gcc-mingw-w64-base/copyright gcc-runtime-copyright.txt
  debian_copyright /usr/share/doc/nsis/copyright NSIS-copyright.txt
  rm -f "$out/$package.zip"
  (cd "$folder/package" && cmake -E tar cf "$out/$package.zip" --format=zip "$package")
  echo "$out/$package.zip"
done

# The installer, of both packages' files.
setup=$out/Tarnex-$version-setup.exe
bash scripts/make-setup.sh "$root/build-win32/package/Tarnex-$version-win32" \
  "$root/build-win64-release/package/Tarnex-$version-win64" "$version_numbers" "$setup"
echo "$setup"

# The source zip: the project's files as they are in this checkout (those
# git tracks; in a tree without git, every file outside the build folders),
# in one folder Tarnex-<version>-source\. It carries FreeImage.dll's build
# files and stand-ins, which NOTICES.txt offers.
source_package=Tarnex-$version-source
source_stage=$out/stage/$source_package
rm -rf "$out/stage"
mkdir -p "$source_stage"
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git -C "$root" ls-files -z
else
  find . -path './build*' -prune -o -type f -printf '%P\0'
fi | while IFS= read -r -d '' file; do
  [ -f "$file" ] || continue  # removed in the checkout, not yet in git
  mkdir -p "$source_stage/$(dirname "$file")"
  cp -p "$file" "$source_stage/$file"
done
rm -f "$out/$source_package.zip"
(cd "$out/stage" && cmake -E tar cf "$out/$source_package.zip" --format=zip "$source_package")
rm -rf "$out/stage"
echo "$out/$source_package.zip"
