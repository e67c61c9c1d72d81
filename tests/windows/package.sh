# The release files read back. Sourced by scripts/test-windows.sh after
# scripts/package-windows.sh; uses its root, scratch, pass and fail.
#   - optimised: every compile of the packaged programs (build-win32/,
#     build-win64-release/) and of FreeImage.dll with its libraries
#     (build-freeimage-win/) has -O2 or -O3 and -DNDEBUG;
#   - stripped: no symbol table (nm) and no debug sections (objdump -h)
#     in any .exe or .dll of the zips, nor in the installer;
#   - version resources in every program, the DLL and the installer;
#   - the licence of every component the programs and FreeImage.dll hold,
#     as plain texts with Windows line ends, NOTICES.txt naming per file
#     what it holds, FreeImage's source offer and the Independent JPEG
#     Group's sentence (which the help page carries too), and a user's
#     README.txt with Windows line ends;
#   - the source zip, with FreeImage.dll's build files and stand-ins.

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
  for part in freeimage jpeg png zlib; do
    check_optimised "$arch FreeImage.dll ($part)" "$root/build-freeimage-win/$arch/$part"
  done
done

setup=$(ls "$root"/build-packages/Tarnex-*-setup.exe)
version=$(cut -d. -f1,2 <<<"$version_numbers")

# The source zip: one folder with the project's files, among them what
# NOTICES.txt offers of FreeImage.dll's source (its build files, stand-ins
# and the description of the changes), each as this checkout has it.
source_zip=$root/build-packages/Tarnex-$version-source.zip
unpacked_source=$scratch/check-source
mkdir -p "$unpacked_source"
(cd "$unpacked_source" && cmake -E tar xf "$source_zip") 2>/dev/null || true
missing=""
for file in scripts/build-freeimage-win.sh scripts/debian-sources.sh cmake/freeimage-win/CMakeLists.txt \
            cmake/freeimage-win/standins.cpp cmake/freeimage-win/CHANGES.txt cmake/zlib-win/CMakeLists.txt \
            release/tarnex.nsi tarnex/main.cpp kelvardin/userpath.cpp README.md; do
  cmp -s "$root/$file" "$unpacked_source/Tarnex-$version-source/$file" || missing+="$file "
done
if [ -z "$missing" ] && [ "$(ls "$unpacked_source")" = "Tarnex-$version-source" ] &&
   ! ls "$unpacked_source/Tarnex-$version-source" | grep -q '^build'; then
  pass "package: Tarnex-$version-source.zip holds the source, FreeImage.dll's build files and stand-ins"
else
  fail "package: Tarnex-$version-source.zip: missing or different: $missing"
fi
for name in win32 win64; do
  zip=$(ls "$root"/build-packages/Tarnex-*-"$name".zip)
  package=$(basename "$zip" .zip)
  unpacked=$scratch/check-$name
  mkdir -p "$unpacked"
  (cd "$unpacked" && cmake -E tar xf "$zip")
  unpacked=$unpacked/$package
  triplet=i686-w64-mingw32
  [ "$name" = win64 ] && triplet=x86_64-w64-mingw32
  files=("$unpacked/Tarnex.exe" "$unpacked/Tarnex.com" "$unpacked/Kelvardin.exe"
         "$unpacked/FreeImage.dll")
  [ "$name" = win32 ] && files+=("$setup")
  # Tarnex.com, which cmd.exe and PowerShell wait for, is a console program;
  # Tarnex.exe stays a GUI one.
  for entry in "Tarnex.com:Windows CUI" "Tarnex.exe:Windows GUI"; do
    subsystem=$("$triplet-objdump" -p "$unpacked/${entry%%:*}" 2>/dev/null | grep '^Subsystem') || true
    if grep -qF "(${entry#*:})" <<<"$subsystem"; then
      pass "package: $package: ${entry%%:*} is a ${entry#*:} program"
    else
      fail "package: $package: ${entry%%:*}: not a ${entry#*:} program ($subsystem)"
    fi
  done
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
  # The licences, each naming what it covers, as plain texts with Windows
  # line ends that name no file of a Debian system.
  missing=""
  for entry in "FreeImage-license-fi.txt:FreeImage Public License" \
               "libjpeg-turbo-LICENSE.md:Independent JPEG Group" \
               "libjpeg-turbo-README.ijg.txt:LEGAL ISSUES" \
               "libpng-LICENSE.txt:PNG Reference Library License" \
               "zlib-LICENSE.txt:Jean-loup Gailly" \
               "mingw-w64-copyright.txt:mingw-w64-libraries/winpthreads" \
               "gcc-runtime-copyright.txt:GCC RUNTIME LIBRARY EXCEPTION" \
               "GPL-3.txt:GNU GENERAL PUBLIC LICENSE" \
               "NSIS-copyright.txt:NSIS"; do
    grep -qF "${entry#*:}" "$unpacked/licenses/${entry%%:*}" 2>/dev/null || missing+="${entry%%:*} "
  done
  for file in "$unpacked"/licenses/* "$unpacked/NOTICES.txt"; do
    [ "$(grep -c $'[^\r]$\|^$' "$file")" = 0 ] || missing+="$(basename "$file")(CRLF) "
    ! grep -q '/usr/share' "$file" || missing+="$(basename "$file")(/usr/share) "
  done
  # Every licence text that a licence file names "in this folder" is there.
  for text in $(cat "$unpacked"/licenses/* | grep -oE '[A-Za-z0-9.+-]+\.txt in this folder' | cut -d' ' -f1 | sort -u); do
    [ -f "$unpacked/licenses/$text" ] || missing+="$text(named, not shipped) "
  done
  notices=$(tr -d '\r' <"$unpacked/NOTICES.txt")
  ijg="This software is based in part on the work of the Independent JPEG Group."
  grep -qF "$ijg" <<<"$notices" || missing+="NOTICES.txt(IJG) "
  grep -qF "$ijg" <<<"$(tr -s ' \n' '  ' <"$unpacked/Help/index.html")" ||
    missing+="index.html(IJG) "
  # Per shipped file, every component it holds.
  section() { sed -n "/^$1\$/,/^\$/p" <<<"$notices"; }
  for entry in "Tarnex.exe:libjpeg-turbo" "Tarnex.exe:TurboJPEG" "Tarnex.exe:zlib" \
               "Tarnex.exe:mingw-w64" "FreeImage.dll:FreeImage 3.18" \
               "FreeImage.dll:libjpeg-turbo" "FreeImage.dll:libpng" "FreeImage.dll:zlib" \
               "FreeImage.dll:mingw-w64" "Kelvardin.exe:mingw-w64"; do
    section "${entry%%:*}" | grep -qF "${entry#*:}" || missing+="NOTICES.txt(${entry%%:*}: ${entry#*:}) "
  done
  for notice in winpthreads "GCC runtime" "Source Code version of FreeImage" \
                "Floris van den Berg" "Tarnex-$version-source.zip" "CHANGES.txt"; do
    grep -qF "$notice" <<<"$notices" || missing+="NOTICES.txt($notice) "
  done
  # The Debian source packages named with the versions built.
  while read -r source source_version; do
    grep -qF "\"$source\"" <<<"$notices" && grep -qF "$source_version" <<<"$notices" ||
      missing+="NOTICES.txt($source $source_version) "
  done <"$root/build-freeimage-win/sources.txt"
  ! grep -q '@[a-z0-9.-]*@' <<<"$notices" || missing+="NOTICES.txt(placeholder) "
  if [ -z "$missing" ]; then
    pass "package: $package: every licence as a plain text, NOTICES.txt per file and the IJG sentence"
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
