#!/usr/bin/env bash
# Turns the checks listed in scripts/mutations.txt off one at a time: each
# change is made in the source, the default build (build/) is built and the
# tests the entry names are run, then the source is put back. A change that
# every test still passes "survived": a check that no test holds, or one
# that the change leaves equivalent (the list says why for those).
#
#   bash scripts/mutate.sh [list] [pattern]
#
# runs every entry of list (scripts/mutations.txt), or those whose line
# number or file matches pattern (a grep -E pattern). BUILD=<folder> builds
# in another folder of the default build's settings (build-mutate/, so that
# build/ stays free meanwhile), TESTS=<regex> runs those tests for every
# entry, JOBS=<n> runs n jobs (6). Prints one line per entry, killed or survived, and
# exits 1 when any survived. An entry in the list:
#
#   @ <file> <ctest regex> [occurrence]
#   - <text to change, one line, found as it stands>
#   + <what it becomes>
#
# "# " lines are comments. The text is taken from after "- " and "+ " to
# the end of the line, blanks included; occurrence (1 when not given) says
# which place holds it where it stands more than once.
set -uo pipefail
cd "$(dirname "$0")/.."
list=${1:-scripts/mutations.txt}
pattern=${2:-}
build=${BUILD:-build}
[ -f "$build/build.ninja" ] || cmake --preset default -B "$build" > /dev/null || exit 1

logs=$(mktemp -d)
saved=$logs/source
current=""
restore() {
  if [ -n "$current" ]; then
    cp "$saved" "$current"
    current=""
  fi
}
finish() {
  restore
  cmake --build "$build" -j"${JOBS:-6}" > "$logs/final-build.log" 2>&1 ||
    echo "mutate: the build of the restored source failed: $logs/final-build.log" >&2
}
trap finish EXIT
trap 'exit 130' INT TERM

killed=0
survived=0
skipped=0
survivors=()

# Applies entry number n (its "@" line) and reports what the tests said.
run_entry() {
  local n=$1 file=$2 regex=$3 occurrence=$4 from=$5 to=$6
  local where="$n: $file: $from"
  if [ ! -f "$file" ]; then
    echo "skipped   $where (no such file)"
    skipped=$((skipped + 1))
    return
  fi
  local content
  content=$(cat "$file"; printf x)
  content=${content%x}
  local rest=${content//"$from"/}
  local count=$(((${#content} - ${#rest}) / ${#from}))
  if [ "$count" -lt "$occurrence" ]; then
    echo "skipped   $where (not found: the code changed)"
    skipped=$((skipped + 1))
    return
  fi
  cp "$file" "$saved"
  current=$file
  local before="" after=$content i
  for ((i = 1; i < occurrence; i++)); do
    before+=${after%%"$from"*}$from
    after=${after#*"$from"}
  done
  printf '%s' "$before${after/"$from"/"$to"}" > "$file"
  local log=$logs/entry-$n.log
  if ! cmake --build "$build" -j"${JOBS:-6}" > "$log" 2>&1; then
    echo "skipped   $where (does not build: $log)"
    skipped=$((skipped + 1))
  elif ctest --test-dir "$build" -j"${JOBS:-6}" -R "${TESTS:-$regex}" --timeout 300 >> "$log" 2>&1 ||
    # A test that fails only once (a time bound on a busy machine) is
    # taken for passing: the failing ones are run again, one at a time.
    ctest --test-dir "$build" --rerun-failed --timeout 300 >> "$log" 2>&1; then
    if grep -q 'No tests were found' "$log"; then
      echo "skipped   $where (no test matches $regex)"
      skipped=$((skipped + 1))
    else
      echo "SURVIVED  $where -> $to"
      survived=$((survived + 1))
      survivors+=("$where")
    fi
  else
    local failed
    failed=$(grep -E '^\s+[0-9]+ - .* \((Failed|Timeout|Subprocess.*|Exception.*)\)$' "$log" |
      sed -E 's/^\s+[0-9]+ - //; s/ \(.*//' | head -3 | paste -sd ' ')
    echo "killed    $where (by $failed)"
    killed=$((killed + 1))
  fi
  restore
}

n=0 at=0 file="" regex="" occurrence=1 from="" have_from=false
while IFS= read -r line || [ -n "$line" ]; do
  n=$((n + 1))
  case $line in
    "@ "*)
      read -r _ file regex occurrence <<< "$line"
      occurrence=${occurrence:-1}
      at=$n
      have_from=false
      ;;
    "- "*)
      from=${line#- }
      have_from=true
      ;;
    "+ "* | "+")
      to=${line#+}
      to=${to# }
      if $have_from && { [ -z "$pattern" ] || grep -Eq -- "$pattern" <<< "$at $file"; }; then
        run_entry "$at" "$file" "$regex" "$occurrence" "$from" "$to"
      fi
      have_from=false
      ;;
  esac
done < "$list"

echo "mutate: $killed killed, $survived survived, $skipped skipped (logs in $logs)"
for where in "${survivors[@]}"; do echo "  survived: $where"; done
[ "$survived" -eq 0 ]
