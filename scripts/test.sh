#!/usr/bin/env bash
# Builds the project and runs every test, twice: a normal build (build/) and
# one under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/).
# Then the Windows build and the fuzzing checks, where they exist.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}"

build_and_test() {
  local folder=$1
  shift
  cmake -S . -B "$folder" -G Ninja "$@"
  cmake --build "$folder"
  ctest --test-dir "$folder" -j"$(nproc)" --output-on-failure
}

build_and_test build
build_and_test build-asan -DSANITIZE=ON

for extra in scripts/test-windows.sh scripts/test-fuzz.sh; do
  if [ -f "$extra" ]; then
    bash "$extra"
  fi
done
echo "All tests passed."
