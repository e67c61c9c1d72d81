#!/usr/bin/env bash
# Builds the project and runs every test: a normal build (build/), one under
# AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/), and a Release
# build (build-release/, shared with scripts/run.sh). A Release build with
# the sanitizers (build-release-asan/) is compiled too, for the warnings that
# only the optimizer finds there; its tests are the ones build-asan/ runs.
# All with warnings as errors. Then the Windows build and the fuzzing checks,
# where they exist.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}"

configure_and_build() {
  local folder=$1
  shift
  cmake -S . -B "$folder" -G Ninja -DWARNINGS_AS_ERRORS=ON -DBUILD_TESTS=ON "$@"
  cmake --build "$folder"
}

build_and_test() {
  configure_and_build "$@"
  ctest --test-dir "$1" -j"$(nproc)" --output-on-failure
}

build_and_test build
build_and_test build-asan -DSANITIZE=ON
build_and_test build-release -DCMAKE_BUILD_TYPE=Release
configure_and_build build-release-asan -DCMAKE_BUILD_TYPE=Release -DSANITIZE=ON

for extra in scripts/test-windows.sh scripts/test-fuzz.sh; do
  if [ -f "$extra" ]; then
    bash "$extra"
  fi
done
echo "All tests passed."
