# Kelvardin.exe against Wine's real registry. Sourced by
# scripts/test-windows.sh once the Wine prefix is up and build-win32/,
# build-win64/ and the Linux build's program tests are built; uses its root,
# scratch, pass and fail.
#   - the PATH cases of the Linux tests, with their exit statuses;
#   - the registry lock's cases of the Linux tests (held, let go, its holder
#     killed, the folder already listed), the same table, against
#     Kelvardin.exe of both builds;
#   - texts beyond ASCII (seeded with regedit from a UTF-16 file, compared
#     through "reg export", never through the console) kept with the UTF-8
#     code page of the manifest, and left untouched by KelvardinAnsi.exe,
#     the test build without it, where the code page cannot hold them;
#   - 20 runs at once keep all 20 folders.

kelvardin=$root/$run_build/Kelvardin.exe
kelvardin_ansi=$root/$run_build/tests/windows/KelvardinAnsi.exe

# The PATH value of HKCU\Environment as "TYPE|DATA", or "none".
path_value() {
  local out
  out=$(wine reg query 'HKCU\Environment' /v PATH 2>/dev/null | tr -d '\r') || { echo none; return; }
  sed -nE 's/^ +PATH +(REG_[A-Z_]+)( {4}(.*))?$/\1|\3/p' <<<"$out"
}

# kelvardin_case NAME RUNS STATUS SEED_TYPE SEED_DATA EXPECTED_TYPE EXPECTED_DATA [ARG...]
# Seeds the value (SEED_TYPE "none": no value), runs Kelvardin.exe RUNS times
# with the arguments and compares the value (EXPECTED_TYPE "none": no value
# left) and the exit statuses.
kelvardin_case() {
  local name=$1 runs=$2 want_status=$3 seed_type=$4 seed=$5 want="$6|$7"
  [ "$6" = none ] && want=none
  shift 7
  if [ "$seed_type" = none ]; then
    wine reg delete 'HKCU\Environment' /v PATH /f >/dev/null 2>&1 || true
  else
    wine reg add 'HKCU\Environment' /v PATH /t "$seed_type" /d "$seed" /f >/dev/null
  fi
  local statuses="" run status
  for ((run = 0; run < runs; run++)); do
    status=0
    timeout 60 wine "$kelvardin" "$@" || status=$?
    statuses+="$status "
  done
  local got
  got=$(path_value)
  if [ "$got" = "$want" ] && [ -z "${statuses//$want_status /}" ]; then
    pass "Kelvardin: $name"
  else
    fail "Kelvardin: $name: value [${got:0:200}], wanted [${want:0:200}]; exit statuses $statuses, wanted $want_status"
  fi
}

long_value=$(printf 'L%.0s' $(seq 8205))
kelvardin_case "a listed element in other case is not added" 1 0 \
  REG_SZ 'D:\A;d:\tools' REG_SZ 'D:\A;d:\tools' 'D:\TOOLS'
kelvardin_case "a longer element does not list the folder" 1 0 \
  REG_SZ 'D:\Tools2' REG_SZ 'D:\Tools2;D:\Tools' 'D:\Tools'
kelvardin_case "a trailing backslash makes another element" 1 0 \
  REG_SZ 'D:\A\' REG_SZ 'D:\A\;D:\A' 'D:\A'
# No empty element is added; the user's own stay.
kelvardin_case "a value ending in a separator gets no second one" 1 0 \
  REG_SZ 'D:\A;' REG_SZ 'D:\A;D:\B' 'D:\B'
kelvardin_case "a value ending in two separators keeps them" 1 0 \
  REG_SZ 'D:\A;;' REG_SZ 'D:\A;;D:\B' 'D:\B'
kelvardin_case "empty elements elsewhere stay" 1 0 \
  REG_SZ ';D:\A;;E:\C' REG_SZ ';D:\A;;E:\C;D:\B' 'D:\B'
kelvardin_case "a missing value is created with the folder alone" 1 0 \
  none '' REG_SZ 'D:\B' 'D:\B'
kelvardin_case "an empty value gets the folder alone" 1 0 \
  REG_SZ '' REG_SZ 'D:\B' 'D:\B'
kelvardin_case "an empty REG_EXPAND_SZ value gets the folder alone" 1 0 \
  REG_EXPAND_SZ '' REG_EXPAND_SZ 'D:\B' 'D:\B'
kelvardin_case "REG_EXPAND_SZ stays REG_EXPAND_SZ" 1 0 \
  REG_EXPAND_SZ '%USERPROFILE%\bin' REG_EXPAND_SZ '%USERPROFILE%\bin;C:\Tools' 'C:\Tools'
kelvardin_case "two runs write once" 2 0 \
  REG_SZ 'C:\x' REG_SZ 'C:\x;C:\y' 'C:\y'
kelvardin_case "arguments after the folder are ignored" 1 0 \
  REG_SZ 'C:\x' REG_SZ 'C:\x;C:\y' 'C:\y' 'C:\z'
kelvardin_case "no argument leaves the value alone, status 1" 1 1 \
  REG_EXPAND_SZ 'C:\keep;%SystemRoot%' REG_EXPAND_SZ 'C:\keep;%SystemRoot%'
kelvardin_case "a value of 8,205 bytes is read whole" 1 0 \
  REG_SZ "$long_value" REG_SZ "$long_value;C:\\y" 'C:\y'
kelvardin_case "a value of another type stays, status 1" 1 1 \
  REG_DWORD 7 REG_DWORD 0x7 'C:\y'
kelvardin_case "an empty folder is refused, status 1" 1 1 \
  REG_SZ 'D:\A' REG_SZ 'D:\A' ''
kelvardin_case "separators alone are refused, status 1" 1 1 \
  REG_SZ 'D:\A;;D:\B' REG_SZ 'D:\A;;D:\B' ';'
kelvardin_case "a folder with a leading separator is refused, status 1" 1 1 \
  REG_SZ 'C:\W' REG_SZ 'C:\W' ';C:\T'
kelvardin_case "a folder with a trailing separator is refused, status 1" 1 1 \
  REG_SZ 'C:\W' REG_SZ 'C:\W' 'C:\T;'
kelvardin_case "a folder with an empty element inside is refused, status 1" 1 1 \
  REG_SZ 'C:\W' REG_SZ 'C:\W' 'C:\T;;C:\U'

# "-?", "/?" and "--help" show the usage (the text-boxes build writes its
# plain box to standard output), status 0, and never land in PATH.
kelvardin_text=$root/$run_build/tests/windows/text-boxes/Kelvardin.exe
for word in '-?' '/?' '--help'; do
  wine reg add 'HKCU\Environment' /v PATH /t REG_SZ /d 'D:\A' /f >/dev/null
  status=0
  usage=$(timeout 60 wine "$kelvardin_text" "$word" 2>/dev/null) || status=$?
  got=$(path_value)
  if [ "$status" = 0 ] && [ "$got" = 'REG_SZ|D:\A' ] &&
     [[ "$usage" == "Kelvardin Ver 0.01: Usage:"* ]]; then
    pass "Kelvardin: $word shows the usage, PATH unchanged"
  else
    fail "Kelvardin: $word: status $status, value [$got], said [${usage:0:200}]"
  fi
done

# "-remove <folder>": the rows of the Linux tests' removal table.
kelvardin_case "-remove: the first element" 1 0 \
  REG_SZ 'D:\B;D:\A;E:\C' REG_SZ 'D:\A;E:\C' -remove 'D:\B'
kelvardin_case "-remove: a middle element" 1 0 \
  REG_SZ 'D:\A;D:\B;E:\C' REG_SZ 'D:\A;E:\C' -remove 'D:\B'
kelvardin_case "-remove: the last element" 1 0 \
  REG_SZ 'D:\A;E:\C;D:\B' REG_SZ 'D:\A;E:\C' -remove 'D:\B'
kelvardin_case "-remove: the only element" 1 0 \
  REG_SZ 'D:\B' REG_SZ '' -remove 'D:\B'
kelvardin_case "-remove: the only element, with a leading separator" 1 0 \
  REG_SZ ';D:\B' REG_SZ '' -remove 'D:\B'
kelvardin_case "-remove: no new empty element where it stood" 1 0 \
  REG_SZ 'D:\A;D:\B' REG_SZ 'D:\A' -remove 'D:\B'
kelvardin_case "-remove: the only element, with a trailing separator" 1 0 \
  REG_SZ 'D:\B;' REG_SZ '' -remove 'D:\B'
kelvardin_case "-remove: the first element before an empty one" 1 0 \
  REG_SZ 'D:\B;;D:\A' REG_SZ ';D:\A' -remove 'D:\B'
kelvardin_case "-remove: listed twice, and twice together" 2 0 \
  REG_SZ 'D:\B;D:\A;D:\B;D:\B;E:\C' REG_SZ 'D:\A;E:\C' -remove 'D:\B'
kelvardin_case "-remove: letters a to z without case" 1 0 \
  REG_SZ 'D:\A;d:\tools' REG_SZ 'D:\A' -remove 'D:\TOOLS'
kelvardin_case "-remove: a trailing separator and empty elements stay" 1 0 \
  REG_SZ ';D:\A;;D:\B;;E:\C;' REG_SZ ';D:\A;;;E:\C;' -remove 'D:\B'
kelvardin_case "-remove: other spellings stay" 1 0 \
  REG_SZ 'D:\B\;D:\B2; D:\B' REG_SZ 'D:\B\;D:\B2; D:\B' -remove 'D:\B'
kelvardin_case "-remove: not listed" 1 0 \
  REG_SZ 'D:\A;E:\C' REG_SZ 'D:\A;E:\C' -remove 'D:\B'
kelvardin_case "-remove: no value" 1 0 \
  none '' none '' -remove 'D:\B'
kelvardin_case "-remove: REG_EXPAND_SZ stays REG_EXPAND_SZ" 1 0 \
  REG_EXPAND_SZ '%USERPROFILE%\bin;D:\B;%SystemRoot%' \
  REG_EXPAND_SZ '%USERPROFILE%\bin;%SystemRoot%' -remove 'd:\b'
kelvardin_case "-remove: a value of 8,205 bytes is read whole" 1 0 \
  REG_SZ "$long_value;D:\\B" REG_SZ "$long_value" -remove 'D:\B'
kelvardin_case "-remove: no folder, status 1" 1 1 \
  REG_SZ 'D:\A' REG_SZ 'D:\A' -remove
kelvardin_case "-remove: an empty folder, status 1" 1 1 \
  REG_SZ 'D:\A;;D:\B' REG_SZ 'D:\A;;D:\B' -remove ''
kelvardin_case "-remove: separators alone, status 1" 1 1 \
  REG_SZ 'D:\A;;D:\B' REG_SZ 'D:\A;;D:\B' -remove ';'
kelvardin_case "-remove: a folder with a leading separator, status 1" 1 1 \
  REG_SZ 'C:\W;;C:\T' REG_SZ 'C:\W;;C:\T' -remove ';C:\T'
kelvardin_case "-remove: a folder with a trailing separator, status 1" 1 1 \
  REG_SZ 'C:\T;' REG_SZ 'C:\T;' -remove 'C:\T;'
kelvardin_case "-remove: a folder with an empty element inside, status 1" 1 1 \
  REG_SZ 'C:\W;C:\T;;C:\U' REG_SZ 'C:\W;C:\T;;C:\U' -remove 'C:\T;;C:\U'
kelvardin_case "-remove: a value of another type stays, status 1" 1 1 \
  REG_DWORD 7 REG_DWORD 0x7 -remove 'C:\y'

# ------------------------------------------------------------ the registry lock
# The Linux build's test binary, pointed at Kelvardin.exe with its boxes on
# standard error (tests/programs/wine.h); the build's lock_holder.exe holds
# the named mutex in this prefix. The timeout only guards against a hang:
# every case ends within seconds.
[ "$runs_32bit" = yes ] || not_run "build-win32: Kelvardin.exe, the registry lock's cases"
for folder in "${run_folders[@]}"; do
  log=$scratch/$folder-lock-tests.log
  if KELVARDIN_WINDOWS_EXE=$root/$folder/tests/windows/text-boxes/Kelvardin.exe \
     WINDOWS_LAUNCHER=$root/$folder/tests/windows/launcher.exe \
       timeout 600 build/tests/program_tests --gtest_filter='*KelvardinHostileLock*' \
       >"$log" 2>&1; then
    ran=$(grep -c '^\[       OK \] .* ms)$' "$log") || true
    pass "$folder: Kelvardin.exe, the registry lock's cases ($ran passed)"
  else
    cat "$log"
    fail "$folder: Kelvardin.exe, the registry lock's cases"
  fi
done

# ------------------------------------------------------------ beyond ASCII
# Seeds PATH as REG_SZ with regedit from a UTF-16 file (the text in UTF-8).
seed_path() {
  local file=$scratch/seed.reg
  {
    printf '\xff\xfe'
    printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Environment]\r\n"PATH"="%s"\r\n' \
      "${1//\\/\\\\}" | iconv -f UTF-8 -t UTF-16LE
  } >"$file"
  wine regedit /S "$(winepath -w "$file")"
}

# The PATH value as "reg export" writes it to a UTF-16 file, in UTF-8.
exported_path() {
  local file=$scratch/export.reg
  rm -f "$file"
  wine reg export 'HKCU\Environment' "$(winepath -w "$file")" /y >/dev/null
  iconv -f UTF-16 -t UTF-8 "$file" | tr -d '\r' | sed -n 's/^"PATH"="\(.*\)"$/\1/Ip' | sed 's/\\\\/\\/g'
}

# unicode_case NAME PROGRAM STATUS SEED EXPECTED ARG...
unicode_case() {
  local name=$1 program=$2 want_status=$3 seed=$4 want=$5
  shift 5
  seed_path "$seed"
  local status=0
  LC_ALL=C.UTF-8 timeout 60 wine "$program" "$@" || status=$?
  local got
  got=$(exported_path)
  if [ "$got" = "$want" ] && [ "$status" = "$want_status" ]; then
    pass "Kelvardin: $name"
  else
    fail "Kelvardin: $name: value [$got], wanted [$want]; exit status $status, wanted $want_status"
  fi
}

unicode='C:\Users\Łukasz\bin;C:\Café;C:\用户\工具'
unicode_case "a PATH beyond ASCII is kept with the UTF-8 code page" "$kelvardin" 0 \
  "$unicode" "$unicode;C:\\new" 'C:\new'
unicode_case "a folder beyond ASCII lands intact" "$kelvardin" 0 \
  'C:\bin' 'C:\bin;C:\Ünï\日本' 'C:\Ünï\日本'
unicode_case "a folder beyond ASCII is found listed" "$kelvardin" 0 \
  "$unicode" "$unicode" 'C:\用户\工具'
unicode_case "without the UTF-8 code page a PATH it cannot hold stays, status 1" \
  "$kelvardin_ansi" 1 "$unicode" "$unicode" 'C:\new'
unicode_case "without the UTF-8 code page a PATH it holds is extended" \
  "$kelvardin_ansi" 0 'C:\Café' 'C:\Café;C:\new' 'C:\new'
# Longer than any command line, so seeded with regedit as well.
too_long=$(printf 'L%.0s' $(seq 40000))
unicode_case "a value of 40,000 characters stays, status 1" "$kelvardin" 1 \
  "$too_long" "$too_long" 'C:\new'
unicode_case "-remove: a folder beyond ASCII goes, the rest of the PATH stays" \
  "$kelvardin" 0 "$unicode;C:\\Ünï\\日本" "$unicode" -remove 'C:\Ünï\日本'
unicode_case "-remove: a value of 40,000 characters stays, status 1" "$kelvardin" 1 \
  "$too_long;C:\\new" "$too_long;C:\\new" -remove 'C:\new'

# ------------------------------------------------------------ 20 runs at once
wine reg add 'HKCU\Environment' /v PATH /t REG_SZ /d 'C:\start' /f >/dev/null
pids=()
for ((run = 0; run < 20; run++)); do
  timeout 120 wine "$kelvardin" "C:\\run$run" &
  pids+=($!)
done
statuses=""
for pid in "${pids[@]}"; do
  status=0
  wait "$pid" || status=$?
  statuses+="$status "
done
got=$(path_value)
want="REG_SZ|C:\\start"
missing=""
for ((run = 0; run < 20; run++)); do
  [ "$(tr ';' '\n' <<<"${got#REG_SZ|}" | grep -cx "C:\\\\run$run")" = 1 ] || missing+="run$run "
done
if [ -z "$missing" ] && [ -z "${statuses//0 /}" ] && [ "${got%%;*}" = "$want" ] &&
   [ "$(tr ';' '\n' <<<"$got" | wc -l)" = 21 ]; then
  pass "Kelvardin: 20 runs at once keep all 20 folders"
else
  fail "Kelvardin: 20 runs at once: value [$got]; missing: $missing; exit statuses $statuses"
fi
