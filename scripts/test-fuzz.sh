#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang in build-fuzz/ and
# runs each for a fixed time, all at once, starting from a copy of its seed
# corpus. Any crash, sanitizer report or broken check fails the
# run; the input that showed it is kept in build-fuzz/artifacts/.
#
#   FUZZ_SECONDS  seconds per target (default 20)
#   FUZZ_SEED     libFuzzer's random seed (default 1)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages clang libclang-rt-14-dev libjpeg62-turbo-dev libfreeimage-dev zlib1g-dev cmake \
  ninja-build

seconds=${FUZZ_SECONDS:-20}
seed=${FUZZ_SEED:-1}
build=build-fuzz

cmake -S tests/fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
      -DWARNINGS_AS_ERRORS=ON >/dev/null
cmake --build "$build"

rm -rf "$build/work" "$build/artifacts" "$build/logs"
mkdir -p "$build/work" "$build/artifacts" "$build/logs"
declare -A jobs
for seeds in tests/fuzz/corpus/*/; do
  target=$(basename "$seeds")
  cp -r "$seeds" "$build/work/$target"
  # -max_len keeps inputs small, so that no target reaches the library's
  # legitimate out-of-memory exit; -timeout turns a hang into a failure.
  "$build/fuzz_$target" "$build/work/$target" \
      -max_total_time="$seconds" -seed="$seed" -max_len=4096 -timeout=10 \
      -print_final_stats=1 \
      -artifact_prefix="$build/artifacts/$target-" \
      >"$build/logs/$target.log" 2>&1 &
  jobs[$target]=$!
done

failed=0
for target in $(printf '%s\n' "${!jobs[@]}" | sort); do
  if wait "${jobs[$target]}"; then
    executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/logs/$target.log")
    echo "fuzz $target: ok (${executed:-?} inputs)"
  else
    failed=$((failed + 1))
    echo "fuzz $target: FAILED, see $build/logs/$target.log"
    tail -n 40 "$build/logs/$target.log"
  fi
done
if [ "$failed" -ne 0 ]; then
  echo "fuzz: $failed target(s) failed"
  exit 1
fi
echo "fuzz: all targets passed"
