#!/usr/bin/env bash
# The Windows part of the tests: builds FreeImage for Windows
# (scripts/build-freeimage-win.sh, cached in build-freeimage-win/),
# cross-builds the project with mingw-w64 for i686 (the shipped 32-bit
# target, build-win32/) and x86_64 (build-win64/) and proves under Wine that
# the results work as Windows programs:
#   - the unit tests and the resource check of both builds pass;
#   - the Tarnex process tests of the Linux build (build/tests/program_tests)
#     pass against Tarnex.exe of both builds, and its files are the Linux
#     Tarnex's byte for byte;
#   - Kelvardin.exe edits the PATH value in Wine's real registry, and the
#     registry lock's process tests of the Linux build pass against
#     Kelvardin.exe of both builds;
#   - the release files (scripts/package-windows.sh) are optimised,
#     stripped, carry version resources, licences and a user's README
#     (tests/windows/package.sh); the zips, unpacked into a folder whose
#     name has blanks and characters beyond ASCII, run;
#   - the installer installs (the 64-bit programs in a 64-bit prefix, the
#     32-bit ones in a 32-bit prefix), puts its folder on PATH so that a new
#     command prompt elsewhere runs Tarnex by name, installs again (also
#     into another folder, which uninstalls the first copy) and uninstalls,
#     giving PATH back, each case in a fresh prefix
#     (tests/windows/installer.sh);
#   - a real warning box of the library appears under Xvfb with the program's
#     caption, closes on Return and ends the program with status 1
#     (screenshot: build-win32/fatal_box.png).
# Installs what it needs when missing; never skips a part. Exits non-zero on
# any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
source scripts/packages.sh

ensure_i386
ensure_packages "${WINDOWS_PACKAGES[@]}" "${FREEIMAGE_WIN_PACKAGES[@]}" \
  "${RELEASE_PACKAGES[@]}" fonts-wine xvfb xdotool imagemagick

bash scripts/build-freeimage-win.sh
# The process tests are the Linux build's (test.sh has built it).
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target program_tests

passed=0
failed=0
not_run=0
pass() { echo "ok: $1"; passed=$((passed + 1)); }
fail() { echo "FAILED: $1"; failed=$((failed + 1)); }

# Some machines' kernels run no 32-bit programs (virtual machines that turn
# the kernel's 32-bit support off: "Exec format error"), and Debian's Wine
# runs 32-bit Windows programs in a 32-bit Linux process. There only Wine's
# 64-bit half runs: every case runs against the 64-bit build, the 32-bit
# build is still built, packaged and checked as files, and each case that
# would run one of its programs is reported as not run and counted in the
# summary. run_folders: the builds whose programs run here; run_build: the
# build whose test programs (launcher, lock holder, box) the cases use.
if /usr/lib/wine/wine --version >/dev/null 2>&1; then
  runs_32bit=yes
  run_folders=(build-win32 build-win64)
  run_build=build-win32
else
  runs_32bit=no
  run_folders=(build-win64)
  run_build=build-win64
fi
not_run() {
  echo "NOT RUN: $1 (this machine runs no 32-bit programs)"
  not_run=$((not_run + 1))
}

# ------------------------------------------------------------ X server and one Wine prefix
# On disk, not in /tmp: every Wine prefix holds its own copy of Wine's DLLs
# (1.3 GB a 64-bit one), and the installer's cases take ten of them, more
# than a /tmp in memory holds on a machine of 24 GB (half of it by default).
scratch=$(mktemp -d /var/tmp/tarnex-windows.XXXXXX)
xvfb_pid=
cleanup() {
  WINEPREFIX=$scratch/prefix wineserver -k 2>/dev/null || true
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
# Wine's desktop process takes the display it finds when the prefix starts,
# so the X server comes first and every Wine program runs with it.
exec {display_fd}>"$scratch/display"
Xvfb -displayfd "$display_fd" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
exec {display_fd}>&-
for ((i = 0; i < 100; i++)); do
  [ -s "$scratch/display" ] && break
  sleep 0.1
done
if [ ! -s "$scratch/display" ]; then
  echo "FAILED: Xvfb did not start"
  exit 1
fi
export DISPLAY=:$(cat "$scratch/display")

# Wine maps Unix file names through the locale's character set: the names
# beyond ASCII that the tests use need a UTF-8 locale, whatever the caller's
# (a bare environment has none). C.UTF-8 is built into Debian's C library.
export LANG=C.UTF-8 LC_ALL=C.UTF-8
export WINEPREFIX=$scratch/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Without 32-bit programs, "wine" and the tools that call it (wineboot,
# winepath, regedit: Debian's scripts call wine-stable) start the 64-bit
# loader, in 64-bit prefixes.
emulator=()
if [ "$runs_32bit" = no ]; then
  mkdir -p "$scratch/bin"
  for name in wine wine-stable; do
    printf '#!/bin/sh\nexec /usr/lib/wine/wine64 "$@"\n' >"$scratch/bin/$name"
    chmod +x "$scratch/bin/$name"
  done
  export PATH=$scratch/bin:$PATH WINEARCH=win64
  emulator=(-DMINGW_WINE=/usr/lib/wine/wine64)
  echo "This machine runs no 32-bit programs: the cases run against build-win64 only"
fi
echo "Starting a fresh Wine prefix"
wineboot -i >/dev/null 2>&1
wineserver -w

# ------------------------------------------------------------ builds and unit tests
# build-win32, the shipped target, is a Release build; build-win64 keeps the
# default build type, so that the compiler's warnings of both are seen.
# (CMakePresets.json: win32, win64.)
for name in win32 win64; do
  folder=build-$name
  cmake --preset "$name" "${emulator[@]}"
  cmake --build "$folder"
  if [ "$runs_32bit" = no ] && [ "$name" = win32 ]; then
    not_run "$folder: unit tests and resource check under Wine"
  elif ctest --test-dir "$folder" --output-on-failure; then
    pass "$folder: unit tests and resource check under Wine"
  else
    fail "$folder: unit tests and resource check under Wine"
  fi
done

# ------------------------------------------------------------ Tarnex process tests
# The Linux build's test binary, pointed at Tarnex.exe (tests/programs/wine.h),
# in as many shards at once as there are processors. The prefix's viewer
# for .html files is a stand-in that records what "-help" opens.
viewer='"'"$(winepath -w "$root/$run_build/tests/windows/record_open.exe" 2>/dev/null)"'" "%1"'
wine reg add 'HKLM\Software\Classes\.html' /ve /d QuillmarshTestPage /f >/dev/null
wine reg add 'HKLM\Software\Classes\QuillmarshTestPage\shell\open\command' /ve \
     /d "$viewer" /f >/dev/null
shards=$(nproc)
[ "$runs_32bit" = yes ] || not_run "build-win32: Tarnex process tests against Tarnex.exe"
for folder in "${run_folders[@]}"; do
  logs=$scratch/$folder-process-tests
  mkdir -p "$logs"
  pids=()
  for ((shard = 0; shard < shards; shard++)); do
    TARNEX_WINDOWS_EXE=$root/$folder/tests/windows/text-boxes/Tarnex.exe \
    WINDOWS_LAUNCHER=$root/$folder/tests/windows/launcher.exe \
    GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$shard \
      build/tests/program_tests --gtest_filter='Tarnex*:*/Tarnex*' \
      >"$logs/$shard.log" 2>&1 &
    pids+=($!)
  done
  shard_failed=0
  for ((shard = 0; shard < shards; shard++)); do
    if ! wait "${pids[$shard]}"; then
      shard_failed=1
      cat "$logs/$shard.log"
    fi
  done
  # One line per test, with its time.
  ran=$(cat "$logs"/*.log | grep -c '^\[       OK \] .* ms)$') || true
  skipped=$(cat "$logs"/*.log | grep -c '^\[  SKIPPED \] .* ms)$') || true
  if [ "$shard_failed" -eq 0 ]; then
    pass "$folder: Tarnex process tests against Tarnex.exe ($ran passed, $skipped skipped)"
  else
    fail "$folder: Tarnex process tests against Tarnex.exe"
  fi
done

# "-help" where no application is registered for .html: the viewer's
# registration taken away, the one test that needs none runs against both
# builds.
wine reg delete 'HKLM\Software\Classes\.html' /f >/dev/null
[ "$runs_32bit" = yes ] || not_run "build-win32: Tarnex.exe -help without a viewer for .html"
for folder in "${run_folders[@]}"; do
  if TARNEX_WINDOWS_EXE=$root/$folder/tests/windows/text-boxes/Tarnex.exe \
     WINDOWS_LAUNCHER=$root/$folder/tests/windows/launcher.exe NO_HTML_VIEWER=1 \
       build/tests/program_tests --gtest_filter='TarnexStartup.HelpWithoutAViewerSaysSo' \
       >"$scratch/$folder-no-viewer.log" 2>&1; then
    pass "$folder: Tarnex.exe -help without a viewer for .html says so, status 1"
  else
    cat "$scratch/$folder-no-viewer.log"
    fail "$folder: Tarnex.exe -help without a viewer for .html"
  fi
done

# ------------------------------------------------------------ Kelvardin and the registry
source tests/windows/kelvardin.sh

# ------------------------------------------------------------ release packages
# Each package unpacked into a folder of the prefix whose name has blanks and
# characters beyond ASCII; both programs run from there.
bash scripts/package-windows.sh >/dev/null
source tests/windows/package.sh
for name in win32 win64; do
  if [ "$runs_32bit" = no ] && [ "$name" = win32 ]; then
    not_run "the win32 package's Tarnex.exe and Kelvardin.exe from a folder beyond ASCII"
    continue
  fi
  zip=$(ls "$root"/build-packages/Tarnex-*-"$name".zip)
  package=$(basename "$zip" .zip)
  place="$WINEPREFIX/drive_c/Programme Prüfung 写真 $name"
  mkdir -p "$place"
  (cd "$place" && cmake -E tar xf "$zip")
  work=$scratch/package-$name
  mkdir -p "$work"
  convert -size 64x48 gradient:red-blue "$work/in.jpg"
  status=0
  (cd "$work" && timeout 120 wine "$place/$package/Tarnex.exe" -r 90 -o out.png in.jpg) ||
    status=$?
  size=$(identify -format '%wx%h' "$work/out.png" 2>/dev/null) || size=none
  if [ "$status" -eq 0 ] && [ "$size" = 48x64 ]; then
    pass "$package: Tarnex.exe from \"$(basename "$place")\" turns a picture"
  else
    fail "$package: Tarnex.exe from \"$(basename "$place")\": status $status, result $size"
  fi
  wine reg add 'HKCU\Environment' /v PATH /t REG_SZ /d 'C:\a' /f >/dev/null
  status=0
  timeout 60 wine "$place/$package/Kelvardin.exe" 'C:\b' || status=$?
  got=$(path_value)
  if [ "$status" -eq 0 ] && [ "$got" = 'REG_SZ|C:\a;C:\b' ]; then
    pass "$package: Kelvardin.exe from \"$(basename "$place")\" extends PATH"
  else
    fail "$package: Kelvardin.exe from \"$(basename "$place")\": status $status, value [$got]"
  fi
done

# ------------------------------------------------------------ the installer
source tests/windows/installer.sh

# ------------------------------------------------------------ a real message box
box_program=$root/$run_build/tests/windows/fatal_box.exe
screenshot=$root/$run_build/fatal_box.png
rm -f "$screenshot"
wine "$box_program" &
box_pid=$!
window=
for ((i = 0; i < 120; i++)); do
  window=$(xdotool search --name '^Fatal Box Test$' 2>/dev/null | head -n 1) || true
  [ -n "$window" ] && break
  sleep 0.5
done
if [ -z "$window" ]; then
  fail "message box: no window captioned \"Fatal Box Test\" appeared"
  kill "$box_pid" 2>/dev/null || true
else
  caption=$(xdotool getwindowname "$window")
  if [ "$caption" = "Fatal Box Test" ]; then
    pass "message box: caption \"$caption\""
  else
    fail "message box: caption \"$caption\""
  fi
  sleep 0.5  # let the box draw itself before the picture is taken
  import -window root "$screenshot" && echo "screenshot: $screenshot"
  xdotool windowfocus --sync "$window" key Return
fi
status=0
wait "$box_pid" || status=$?
if [ -n "$window" ] && [ "$status" -eq 1 ]; then
  pass "message box: closed with Return, exit status 1"
else
  fail "message box: exit status $status, wanted 1 after Return"
fi

echo "windows: $passed passed, $failed failed, $not_run not run"
[ "$failed" -eq 0 ]
