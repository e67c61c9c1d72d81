#!/usr/bin/env bash
# The Windows part of the tests: cross-builds the project with mingw-w64 for
# i686 (the shipped 32-bit target, build-win32/) and x86_64 (build-win64/)
# and proves under Wine that the results work as Windows programs:
#   - the unit tests and the resource check of both builds pass;
#   - Kelvardin.exe edits the PATH value in Wine's real registry;
#   - a real warning box of the library appears under Xvfb with the program's
#     caption, closes on Return and ends the program with status 1
#     (screenshot: build-win32/fatal_box.png).
# Installs what it needs when missing; never skips a part. Exits non-zero on
# any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
source scripts/packages.sh

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "Adding the i386 architecture for 32-bit Wine"
  if [ "$(id -u)" -ne 0 ]; then sudo dpkg --add-architecture i386; else dpkg --add-architecture i386; fi
fi
ensure_packages cmake ninja-build python3 googletest mingw-w64 \
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix \
  wine wine32:i386 wine64 fonts-wine xvfb xdotool imagemagick

passed=0
failed=0
pass() { echo "ok: $1"; passed=$((passed + 1)); }
fail() { echo "FAILED: $1"; failed=$((failed + 1)); }

# ------------------------------------------------------------ X server and one Wine prefix
scratch=$(mktemp -d)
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

export WINEPREFIX=$scratch/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
echo "Starting a fresh Wine prefix"
wineboot -i >/dev/null 2>&1
wineserver -w

# ------------------------------------------------------------ builds and unit tests
# build-win32, the shipped target, is a Release build; build-win64 keeps the
# default build type, so that the compiler's warnings of both are seen.
for target in win32:i686:Release win64:x86_64:; do
  IFS=: read -r name arch build_type <<<"$target"
  folder=build-$name
  cmake -S . -B "$folder" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-$arch.cmake" \
        -DCMAKE_BUILD_TYPE="$build_type" -DWARNINGS_AS_ERRORS=ON
  cmake --build "$folder"
  if ctest --test-dir "$folder" --output-on-failure; then
    pass "$folder: unit tests and resource check under Wine"
  else
    fail "$folder: unit tests and resource check under Wine"
  fi
done

# ------------------------------------------------------------ Kelvardin and the registry
source tests/windows/kelvardin.sh

# ------------------------------------------------------------ a real message box
box_program=$root/build-win32/tests/windows/fatal_box.exe
screenshot=$root/build-win32/fatal_box.png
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

echo "windows: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
