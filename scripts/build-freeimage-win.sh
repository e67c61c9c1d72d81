#!/usr/bin/env bash
# Builds FreeImage for Windows (i686 and x86_64) with mingw-w64 from Debian's
# source packages freeimage, libjpeg-turbo, libpng1.6 and zlib. The result is
# a FreeImage distribution as FREEIMAGE_ROOT takes it:
#   build-freeimage-win/Dist/x32/  FreeImage.dll, FreeImage.lib, FreeImage.h,
#                                  and for Tarnex.exe TurboJPEG's and zlib's
#                                  static libraries with their headers
#   build-freeimage-win/Dist/x64/  the same for 64-bit Windows
#   build-freeimage-win/licenses/  FreeImage's, libjpeg-turbo's, libpng's and
#                                  zlib's, as plain texts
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
zlib_version=$(take_source zlib "$out/src")

# libpng 1.6.39's CMake build takes its SSE2 filter code only for a
# processor that its pattern "^i?86" matches, which "i686" does not: the
# pattern of later libpng releases is put in its place, once.
png_cmake=$out/src/libpng1.6/tree/CMakeLists.txt
sed -i 's/TARGET_ARCH MATCHES "^i?86"/TARGET_ARCH MATCHES "^(i[3-6]86|x86|AMD64)"/' "$png_cmake"
if grep -qF '"^i?86"' "$png_cmake" || ! grep -qF '"^(i[3-6]86|x86|AMD64)"' "$png_cmake"; then
  echo "libpng's processor pattern is not the one expected in $png_cmake" >&2
  exit 1
fi

stamp=$(
  echo "freeimage $freeimage_version"
  echo "libjpeg-turbo $jpeg_version"
  echo "libpng1.6 $png_version"
  echo "zlib $zlib_version"
  dpkg-query -W -f='${Package} ${Version}\n' \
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
     "(libjpeg-turbo $jpeg_version, libpng $png_version, zlib $zlib_version)"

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
  # zlib with the flags of Debian's build of Linux's zlib1g (its
  # debian/rules): -O3, and UNALIGNED_OK on x86, which compares two bytes at
  # once in deflate's match search. With libz-mingw-w64-dev's library, a
  # package of its own, PNG work of Tarnex.exe took 1.23 to 1.29 times the
  # Linux time (docs/DEVELOPING.md).
  local zlib_flags=${flags/-O2/-O3}
  cmake -S cmake/zlib-win -B "$work/zlib" "${common[@]}" \
        "-DCMAKE_C_FLAGS_RELEASE=$zlib_flags -DUNALIGNED_OK -D_REENTRANT" \
        -DZLIB_SOURCE="$out/src/zlib/tree" >>"$log" 2>&1
  cmake --build "$work/zlib" --target install >>"$log" 2>&1
  cmake -S "$out/src/libjpeg-turbo/tree" -B "$work/jpeg" "${common[@]}" \
        -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=ON -DREQUIRE_SIMD=ON \
        -DCMAKE_INSTALL_DOCDIR="$work/deps/doc" -DCMAKE_INSTALL_MANDIR="$work/deps/man" >>"$log" 2>&1
  cmake --build "$work/jpeg" --target install >>"$log" 2>&1
  cmake -S "$out/src/libpng1.6/tree" -B "$work/png" "${common[@]}" \
        -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
        -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON \
        -DZLIB_LIBRARY="$work/deps/lib/libz.a" -DZLIB_INCLUDE_DIR="$work/deps/include" \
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
  # The same zlib, with which Tarnex.exe counts a PNG's compressed text.
  cp "$work/deps/lib/libz.a" "$work/deps/include/zlib.h" "$work/deps/include/zconf.h" \
     "$out/Dist/$dist/"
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

# The licence texts as the sources carry them; libjpeg-turbo's refers to
# README.ijg for the IJG licence.
mkdir -p "$out/licenses"
cp "$out/src/freeimage/tree/license-fi.txt" "$out/licenses/FreeImage-license-fi.txt"
cp "$out/src/libjpeg-turbo/tree/LICENSE.md" "$out/licenses/libjpeg-turbo-LICENSE.md"
cp "$out/src/libjpeg-turbo/tree/README.ijg" "$out/licenses/libjpeg-turbo-README.ijg.txt"
cp "$out/src/libpng1.6/tree/LICENSE" "$out/licenses/libpng-LICENSE.txt"
cp "$out/src/zlib/tree/LICENSE" "$out/licenses/zlib-LICENSE.txt"
# What the source zip of a release names: the Debian source packages built.
{
  echo "freeimage $freeimage_version"
  echo "libjpeg-turbo $jpeg_version"
  echo "libpng1.6 $png_version"
  echo "zlib $zlib_version"
} >"$out/sources.txt"
echo "$stamp" >"$out/stamp"
echo "FreeImage for Windows built in $out"
