#!/usr/bin/env bash
# Builds the project and runs every test: a normal build (build/), one under
# AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/), and a Release
# build (build-release/, shared with scripts/run.sh). A Release build with
# the sanitizers (build-release-asan/) is compiled too, for the warnings that
# only the optimizer finds there; its tests are the ones build-asan/ runs.
# A build without FreeImage (build-no-freeimage/) checks that Tarnex is left
# out cleanly. All with warnings as errors. Then the Windows part and the
# fuzz part, each a script of its own.
set -euo pipefail
cd "$(dirname "$0")/.."

# A part whose script is missing fails the run at once, before any build:
# it is never left out quietly.
part_scripts=(scripts/test-windows.sh scripts/test-fuzz.sh)
for script in "${part_scripts[@]}"; do
  if [ ! -f "$script" ]; then
    echo "FAILED: $script is missing" >&2
    exit 1
  fi
done
source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}"
ensure_current "${CURRENT_PACKAGES[@]}"

# Runs one part of the test command and says how long it took.
part() {
  local name=$1
  shift
  local start=$SECONDS
  "$@"
  echo "== $name: $((SECONDS - start)) s"
}

# The builds of CMakePresets.json (build/, build-asan/, build-release/) by
# their presets' names, the others with the same settings given here.
configure() {
  local folder=$1
  shift
  cmake -S . -B "$folder" -G Ninja -DWARNINGS_AS_ERRORS=ON -DBUILD_TESTS=ON "$@"
}

build_and_test() {
  local preset=$1 folder=$2
  cmake --preset "$preset"
  cmake --build "$folder"
  ctest --test-dir "$folder" -j"$(nproc)" --output-on-failure
}

build_release_asan() {
  configure build-release-asan -DCMAKE_BUILD_TYPE=Release -DSANITIZE=ON
  cmake --build build-release-asan
}

# Without FreeImage (hidden from CMake here) the project configures with the
# tests on and leaves Tarnex and its tests out, saying so; Kelvardin's
# process tests build and pass all the same.
build_without_freeimage() {
  local folders configured
  folders=$(dpkg -L libfreeimage-dev | grep -E '/(FreeImage\.h|libfreeimage\.so)$' |
            xargs -n 1 dirname | paste -sd ';')
  configured=$(configure build-no-freeimage "-DCMAKE_IGNORE_PATH=$folders")
  echo "$configured"
  if ! grep -q "Tarnex's tests are left out" <<<"$configured" ||
     ninja -C build-no-freeimage -t targets all | grep -q '^Tarnex:'; then
    echo "FAILED: without FreeImage, Tarnex and its tests are not left out with a message"
    return 1
  fi
  cmake --build build-no-freeimage --target program_tests
  build-no-freeimage/tests/program_tests --gtest_brief=1
}

# The picture suites that Tarnex's tests read: a failed fetch fails those
# tests, and the rest run all the same.
part suites bash scripts/fetch-suites.sh ||
  echo "FAILED: fetching the picture suites; the tests that read them fail"
part build build_and_test default build
part build-asan build_and_test asan build-asan
part build-release build_and_test release build-release
part build-release-asan build_release_asan
part build-no-freeimage build_without_freeimage

for script in "${part_scripts[@]}"; do
  part "$script" bash "$script"
done
echo "All tests passed."
