# The release files read back. Sourced by scripts/test-windows.sh after
# scripts/package-windows.sh; uses its root, scratch, pass and fail.
#   - optimised: every compile of the packaged programs (build-win32/,
#     build-win64-release/) and of FreeImage.dll with its libraries
#     (build-freeimage-win/) has -O2 or -O3 and -DNDEBUG;
#   - stripped: no symbol table (nm) and no debug sections (objdump -h)
#     in any .exe or .dll of the zips, nor in the installer;
#   - version resources in every program, the DLL and the installer;
#   - the licence of every component the programs and FreeImage.dll hold,
#     the Independent JPEG Group's sentence in NOTICES.txt and on the help
#     page, and a user's README.txt with Windows line ends.

# check_optimised TITLE NINJA_FOLDER [TARGET...]
check_optimised() {
  local title=$1 folder=$2
  shift 2
  local compiles unoptimised
  compiles=$(ninja -C "$folder" -t commands "$@" | grep -E -- '-w64-mingw32-(gcc|g\+\+|c\+\+)[^ ]* .* -c ') || true
  unoptimised=$(grep -vE -- '-O[23]( |$)' <<<"$compiles" | grep -v '^$'; grep -v -- '-DNDEBUG' <<<"$compiles" | grep -v '^$') || true
  local count
  count=$(grep -c . <<<"$compiles") || true
  if [ "$count" -gt 0 ] && [ -z "$unoptimised" ]; then
    pass "package: $title: $count compiles, each with -O2 or -O3 and -DNDEBUG"
  else
    fail "package: $title: $count compiles; without optimisation: ${unoptimised:0:300}"
  fi
}

# The package's version, as scripts/package-windows.sh reads it: 1.12.0.0.
version_numbers=$(sed -nE 's/^#define VERSION_NUMBERS +([0-9]+),([0-9]+),([0-9]+),([0-9]+)$/\1.\2.\3.\4/p' \
                  "$root/platform/windows/version.rc")

check_optimised "win32 programs" "$root/build-win32" Tarnex Kelvardin
check_optimised "win64 programs" "$root/build-win64-release" Tarnex Kelvardin
for arch in i686 x86_64; do
  for part in freeimage jpeg png; do
    check_optimised "$arch FreeImage.dll ($part)" "$root/build-freeimage-win/$arch/$part"
  done
done

setup=$(ls "$root"/build-packages/Tarnex-*-setup.exe)
for name in win32 win64; do
  zip=$(ls "$root"/build-packages/Tarnex-*-"$name".zip)
  package=$(basename "$zip" .zip)
  unpacked=$scratch/check-$name
  mkdir -p "$unpacked"
  (cd "$unpacked" && cmake -E tar xf "$zip")
  unpacked=$unpacked/$package
  triplet=i686-w64-mingw32
  [ "$name" = win64 ] && triplet=x86_64-w64-mingw32
  files=("$unpacked/Tarnex.exe" "$unpacked/Kelvardin.exe" "$unpacked/FreeImage.dll")
  [ "$name" = win32 ] && files+=("$setup")
  for file in "${files[@]}"; do
    base=$(basename "$file")
    symbols=$("$triplet-nm" "$file" 2>&1 | grep -vc 'no symbols') || true
    debug=$("$triplet-objdump" -h "$file" | grep -cE ' \.(debug|stab|zdebug)') || true
    if [ "$symbols" = 0 ] && [ "$debug" = 0 ]; then
      pass "package: $package: $base is stripped"
    else
      fail "package: $package: $base has $symbols symbol lines and $debug debug sections"
    fi
    # The package's version in every program and the installer; FreeImage's
    # own in its DLL.
    case $base in
      FreeImage.dll) wanted='FILEVERSION 3, 18, 0, 0' ;;
      *) wanted="FILEVERSION ${version_numbers//./, }" ;;
    esac
    # Read whole first: a grep -q that stops early would break the pipe.
    resources=$("$triplet-windres" -i "$file" -O rc 2>/dev/null) || resources=""
    if grep -qF "$wanted" <<<"$resources"; then
      pass "package: $package: $base has a version resource ($wanted)"
    else
      fail "package: $package: $base: no version resource with $wanted"
    fi
  done
  # The licences, each naming what it covers.
  missing=""
  for entry in "FreeImage-license-fi.txt:FreeImage Public License" \
               "FreeImage-copyright.txt:FreeImage" \
               "libjpeg-turbo-LICENSE.md:Independent JPEG Group" \
               "libpng-LICENSE.txt:PNG Reference Library License" \
               "zlib-copyright.txt:Jean-loup Gailly" \
               "mingw-w64-copyright.txt:mingw-w64-libraries/winpthreads" \
               "gcc-runtime-copyright.txt:GCC RUNTIME LIBRARY EXCEPTION"; do
    grep -qF "${entry#*:}" "$unpacked/licenses/${entry%%:*}" 2>/dev/null || missing+="${entry%%:*} "
  done
  ijg="This software is based in part on the work of the Independent JPEG Group."
  grep -qF "$ijg" "$unpacked/NOTICES.txt" || missing+="NOTICES.txt(IJG) "
  grep -qF "$ijg" <<<"$(tr -s ' \n' '  ' <"$unpacked/Help/index.html")" ||
    missing+="index.html(IJG) "
  for notice in FreeImage libjpeg-turbo libpng zlib mingw-w64 winpthreads "GCC runtime"; do
    grep -qF "$notice" "$unpacked/NOTICES.txt" || missing+="NOTICES.txt($notice) "
  done
  if [ -z "$missing" ]; then
    pass "package: $package: every licence, NOTICES.txt and the IJG sentence"
  else
    fail "package: $package: missing: $missing"
  fi
  # A user's README: Windows line ends only, and none of the developer's.
  readme=$unpacked/README.txt
  bare=$(grep -c $'[^\r]$\|^$' "$readme") || true
  if [ -s "$readme" ] && [ "$bare" = 0 ] && [ "$(tail -c 2 "$readme" | od -An -c | tr -d ' ')" = '\r\n' ] &&
     grep -q 'Tarnex -help' "$readme" && ! grep -q 'scripts/' "$readme" &&
     [ ! -e "$unpacked/README.md" ]; then
    pass "package: $package: README.txt for users, with Windows line ends"
  else
    fail "package: $package: README.txt: $bare lines without CR, or a developer's README"
  fi
done
