#!/usr/bin/env bash
# Builds FreeImage for Windows (i686 and x86_64) with mingw-w64 from Debian's
# source packages freeimage, libjpeg-turbo and libpng1.6, and zlib from the
# package libz-mingw-w64-dev. The result is a FreeImage distribution as
# FREEIMAGE_ROOT takes it:
#   build-freeimage-win/Dist/x32/  FreeImage.dll, FreeImage.lib, FreeImage.h
#   build-freeimage-win/Dist/x64/  the same for 64-bit Windows
#   build-freeimage-win/licenses/  FreeImage's, libjpeg-turbo's and libpng's
# The build is kept with a stamp of everything it was made from (source
# versions, compilers, zlib, these build files), so a second run with the
# same stamp does nothing. The source indexes are read once into a private
# apt state (build-freeimage-win/apt/); remove that folder to read them again.
#
#   FREEIMAGE_WIN_DIR  the folder to use (default build-freeimage-win)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
source scripts/packages.sh
source scripts/debian-sources.sh
ensure_packages "${FREEIMAGE_WIN_PACKAGES[@]}"

out=${FREEIMAGE_WIN_DIR:-$root/build-freeimage-win}
mkdir -p "$out"
out=$(cd "$out" && pwd)
prepare_private_apt "$out/apt"

mkdir -p "$out/src"
freeimage_version=$(take_source freeimage "$out/src")
jpeg_version=$(take_source libjpeg-turbo "$out/src")
png_version=$(take_source libpng1.6 "$out/src")

stamp=$(
  echo "freeimage $freeimage_version"
  echo "libjpeg-turbo $jpeg_version"
  echo "libpng1.6 $png_version"
  dpkg-query -W -f='${Package} ${Version}\n' libz-mingw-w64-dev \
      gcc-mingw-w64-i686-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-i686 \
      binutils-mingw-w64-x86-64
  cat scripts/build-freeimage-win.sh scripts/debian-sources.sh \
      cmake/freeimage-win/* cmake/mingw-*.cmake | sha256sum
)
if [ -f "$out/stamp" ] && [ "$(cat "$out/stamp")" = "$stamp" ]; then
  echo "FreeImage for Windows is up to date in $out"
  exit 0
fi
rm -f "$out/stamp"
echo "Building FreeImage $freeimage_version for Windows" \
     "(libjpeg-turbo $jpeg_version, libpng $png_version)"

# build_target ARCH DIST
build_target() {
  local arch=$1 dist=$2
  local work=$out/$arch
  local toolchain=$root/cmake/mingw-$arch.cmake
  local triplet=$arch-w64-mingw32
  # SSE arithmetic on i686 as on x86_64: with x87 registers FreeImage's
  # resampling rounds some pixels otherwise than the Linux library.
  local flags="-O2 -DNDEBUG"
  if [ "$arch" = i686 ]; then flags+=" -msse2 -mfpmath=sse"; fi
  rm -rf "$work"
  mkdir -p "$work"
  local log=$work/build.log
  local common=(--no-warn-unused-cli
                -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
                "-DCMAKE_C_FLAGS_RELEASE=$flags" "-DCMAKE_CXX_FLAGS_RELEASE=$flags"
                -DCMAKE_INSTALL_PREFIX="$work/deps")
  cmake -S "$out/src/libjpeg-turbo/tree" -B "$work/jpeg" "${common[@]}" \
        -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=ON -DREQUIRE_SIMD=ON \
        -DCMAKE_INSTALL_DOCDIR="$work/deps/doc" -DCMAKE_INSTALL_MANDIR="$work/deps/man" >>"$log" 2>&1
  cmake --build "$work/jpeg" --target install >>"$log" 2>&1
  cmake -S "$out/src/libpng1.6/tree" -B "$work/png" "${common[@]}" \
        -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
        -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON \
        -DZLIB_LIBRARY="/usr/$triplet/lib/libz.a" -DZLIB_INCLUDE_DIR="/usr/$triplet/include" \
        >>"$log" 2>&1
  cmake --build "$work/png" --target install >>"$log" 2>&1
  cmake -S cmake/freeimage-win -B "$work/freeimage" "${common[@]}" \
        -DFREEIMAGE_SOURCE="$out/src/freeimage/tree" -DDEPENDENCIES="$work/deps" >>"$log" 2>&1
  cmake --build "$work/freeimage" >>"$log" 2>&1
  mkdir -p "$out/Dist/$dist"
  cp "$work/freeimage/FreeImage.dll" "$work/freeimage/FreeImage.lib" \
     "$out/src/freeimage/tree/Source/FreeImage.h" "$out/Dist/$dist/"
  # TurboJPEG's static library of the same libjpeg-turbo, for Tarnex's
  # -lossless, linked into Tarnex.exe itself.
  cp "$work/deps/lib/libturbojpeg.a" "$work/deps/include/turbojpeg.h" "$out/Dist/$dist/"
}

rm -rf "$out/Dist" "$out/licenses"
# Both targets at once; each step's output goes to $out/ARCH/build.log.
build_target i686 x32 &
i686_job=$!
build_target x86_64 x64 &
x86_64_job=$!
failed=0
wait "$i686_job" || failed=1
wait "$x86_64_job" || failed=1
if [ "$failed" -ne 0 ]; then
  for log in "$out"/*/build.log; do
    echo "---- $log" >&2
    tail -n 30 "$log" >&2
  done
  echo "Building FreeImage for Windows failed" >&2
  exit 1
fi

mkdir -p "$out/licenses"
cp "$out/src/freeimage/tree/license-fi.txt" "$out/licenses/FreeImage-license-fi.txt"
cp "$out/src/freeimage/tree/debian/copyright" "$out/licenses/FreeImage-copyright.txt"
cp "$out/src/libjpeg-turbo/tree/LICENSE.md" "$out/licenses/libjpeg-turbo-LICENSE.md"
cp "$out/src/libpng1.6/tree/LICENSE" "$out/licenses/libpng-LICENSE.txt"
echo "$stamp" >"$out/stamp"
echo "FreeImage for Windows built in $out"
