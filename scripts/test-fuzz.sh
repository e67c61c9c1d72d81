#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang in build-fuzz/ and
# runs each for a fixed time, all at once. Each target's corpus is kept in
# build-fuzz/corpus/<target>/ from run to run, with the seeds of
# tests/fuzz/corpus/<target>/ added, and every run starts from a new random
# seed, which it prints: each run explores beyond the last. Any crash,
# sanitizer report or broken check fails the run; the input that showed it
# is kept in build-fuzz/artifacts/.
#
#   FUZZ_SECONDS  seconds per target (default 20)
#   FUZZ_SEED     libFuzzer's random seed (default: a new one each run;
#                 give the one a run printed to repeat its search)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages clang libclang-rt-14-dev libjpeg62-turbo-dev libfreeimage-dev zlib1g-dev cmake \
  ninja-build

seconds=${FUZZ_SECONDS:-20}
seed=${FUZZ_SEED:-$(( (RANDOM << 15 | RANDOM) + 1 ))}
build=build-fuzz

cmake -S tests/fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
      -DWARNINGS_AS_ERRORS=ON >/dev/null
cmake --build "$build"

rm -rf "$build/artifacts" "$build/logs"
mkdir -p "$build/corpus" "$build/artifacts" "$build/logs"
echo "fuzz: seed $seed (FUZZ_SEED=$seed repeats it), corpora in $build/corpus/"
declare -A jobs
for seeds in tests/fuzz/corpus/*/; do
  target=$(basename "$seeds")
  corpus=$build/corpus/$target
  mkdir -p "$corpus"
  for input in "$seeds"*; do
    [ -e "$corpus/${input##*/}" ] || cp "$input" "$corpus/"
  done
  # -max_len keeps inputs small, so that no target reaches the library's
  # legitimate out-of-memory exit; -timeout turns a hang into a failure.
  # New inputs that reach further go into the corpus.
  "$build/fuzz_$target" "$corpus" \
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
    kept=$(find "$build/corpus/$target" -type f | wc -l)
    echo "fuzz $target: ok (${executed:-?} inputs, corpus of $kept)"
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
