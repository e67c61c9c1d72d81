# The installer, Tarnex-<version>-setup.exe, under Wine. Sourced by
# scripts/test-windows.sh after the release packages are made; uses its
# root, scratch, pass and fail, and seed_path and exported_path of
# tests/windows/kelvardin.sh. Each case runs in a fresh Wine prefix of its
# own (all booted at once first), 64-bit but for win32. What the installer
# exists for is checked in each where PATH changes: a new command prompt,
# started in a folder of its own, runs Tarnex by name on a picture, which
# changes, and after the uninstall the name is no longer found.
#   - main: a silent install into a folder with blanks and letters beyond
#     ASCII over a REG_SZ PATH beyond ASCII: the files (the 64-bit
#     package's), the Uninstall key's values and PATH (read back in UTF-16)
#     hold what they should, a second install of the same version and one
#     over another version's install leave the folder on PATH once, the
#     silent uninstall gives PATH back byte for byte, removes the files and
#     the key and keeps a user's own file; a test window catches each
#     WM_SETTINGCHANGE "Environment" broadcast;
#   - win32: a 32-bit prefix gets the 32-bit package's files;
#   - no PATH value: the folder alone becomes PATH; an install into another
#     folder then uninstalls the first copy (its folder off PATH, its files
#     gone, the key replaced); the uninstall leaves an empty value;
#   - an empty PATH, and one ending in ";": no empty element is added;
#   - a REG_EXPAND_SZ PATH with %USERPROFILE%, into the default folder;
#   - a PATH of 20,000 characters;
#   - a PATH that listed the folder before the install: the uninstall
#     takes it off all the same;
#   - a PATH that Kelvardin cannot change: the install finishes and says so
#     in its log;
#   - the installer's pages under Xvfb, clicked through, a cancel asking
#     first (screenshots in build-packages/).

setup=$(ls "$root"/build-packages/Tarnex-*-setup.exe)
setup_version=$(basename "$setup" -setup.exe)
setup_version=${setup_version#Tarnex-}
launcher=$root/$run_build/tests/windows/launcher.exe
catcher=$root/$run_build/tests/windows/settings_catcher.exe
# make_setup VERSION_NUMBERS OUTFILE: an installer of the packages' files;
# a 64-bit one where this machine runs no 32-bit programs.
make_setup() {
  local target=
  [ "$runs_32bit" = yes ] || target=amd64-unicode
  SETUP_TARGET=$target bash "$root/scripts/make-setup.sh" \
    "$root/build-win32/package/Tarnex-$setup_version-win32" \
    "$root/build-win64-release/package/Tarnex-$setup_version-win64" "$1" "$2" >/dev/null
}
if [ "$runs_32bit" = no ]; then
  setup=$scratch/Tarnex-$setup_version-setup.exe
  make_setup "$(sed -nE 's/^#define VERSION_NUMBERS +([0-9,]+)$/\1/p' \
                 "$root/platform/windows/version.rc" | tr , .)" "$setup"
fi
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tarnex'
main_prefix=$WINEPREFIX

# The files that the installer must put in place: the 64-bit zip's in a
# 64-bit prefix, the 32-bit zip's in a 32-bit one.
for name in win32 win64; do
  mkdir -p "$scratch/shipped-$name"
  (cd "$scratch/shipped-$name" && cmake -E tar xf "$root/build-packages/Tarnex-$setup_version-$name.zip")
done
shipped_package() {
  local name=win32
  [ -d "$WINEPREFIX/drive_c/windows/syswow64" ] && name=win64
  echo "$scratch/shipped-$name/Tarnex-$setup_version-$name"
}

installer_cases=(main win32 nopath empty semicolon expand long listed refused pages)
if [ "$runs_32bit" = no ]; then
  installer_cases=(main nopath empty semicolon expand long listed refused pages)
fi
# boot_prefix CASE: makes the case's Wine prefix (32-bit for win32) and
# waits until its wineserver has finished the boot.
boot_prefix() {
  local arch=win64
  [ "$1" = win32 ] && arch=win32
  WINEARCH=$arch WINEPREFIX=$scratch/installer-$1 wineboot -i >/dev/null 2>&1 &&
    WINEPREFIX=$scratch/installer-$1 wineserver -w
}
boots=()
for case in "${installer_cases[@]}"; do
  boot_prefix "$case" &
  boots+=($!)
done
# Wine now and then fails one of several first boots at once; such a
# prefix is made again, alone, before the case counts as failed.
for ((i = 0; i < ${#boots[@]}; i++)); do
  wait "${boots[$i]}" && continue
  case=${installer_cases[$i]}
  echo "installer: the Wine prefix of $case did not boot at once with the others; booted again alone"
  rm -rf "$scratch/installer-$case"
  boot_prefix "$case" || fail "installer: the Wine prefix of $case did not boot"
done

# use_prefix CASE: the case's prefix, its user and the Windows folders.
use_prefix() {
  export WINEPREFIX=$scratch/installer-$1
  user=$(ls "$WINEPREFIX/drive_c/users" | grep -vx Public | head -n 1)
  profile="C:\\users\\$user"
  unix_profile=$WINEPREFIX/drive_c/users/$user
}

# launch COMMAND_LINE: runs a Windows command line exactly as written (the
# installer's /D= takes no quotes, which wine's own argument passing adds),
# with the user's TEMP and APPDATA.
launch() {
  local request=$scratch/request.txt
  printf '%s\nTEMP=%s\\Temp\nTMP=%s\\Temp\nAPPDATA=%s\\AppData\\Roaming\n' \
    "$1" "$profile" "$profile" "$profile" >"$request"
  timeout 300 wine "$launcher" "$(winepath -w "$request")"
}

# The user's Environment key as "reg export" writes it (UTF-16).
export_environment() {
  rm -f "$1"
  wine reg export 'HKCU\Environment' "$(winepath -w "$1")" /y >/dev/null
}

# The Uninstall key's values, one "name"=value a line, backslashes unescaped.
uninstall_values() {
  local file=$scratch/uninstall.reg
  rm -f "$file"
  wine reg export "$uninstall_key" "$(winepath -w "$file")" /y >/dev/null 2>&1 || return 0
  iconv -f UTF-16 -t UTF-8 "$file" | tr -d '\r' | grep '^"' | sed 's/\\\\/\\/g; s/\\"/"/g'
}

# install_silently TITLE FOLDER [INSTALLER]: a silent install into the
# Windows folder, "" for the default one, by this version's installer or
# the one given.
install_silently() {
  local title=$1 folder=$2 program=${3:-$setup} status=0
  if [ -n "$folder" ]; then
    launch "\"$(winepath -w "$program")\" /S /D=$folder" || status=$?
  else
    launch "\"$(winepath -w "$program")\" /S" || status=$?
  fi
  if [ "$status" -eq 0 ]; then
    pass "installer, $title: silent install, status 0"
  else
    fail "installer, $title: silent install, status $status"
  fi
}

# uninstall_silently TITLE: the Uninstall key's QuietUninstallString, and
# the wait for the uninstaller's copy that does the work (it runs from the
# temporary folder so that it can remove itself).
uninstall_silently() {
  local title=$1 quiet status=0
  quiet=$(uninstall_values | sed -n 's/^"QuietUninstallString"="\(.*\)"$/\1/p')
  launch "$quiet" || status=$?
  timeout 300 wineserver -w || status=timeout
  if [ "$status" = 0 ]; then
    pass "installer, $title: silent uninstall ($quiet), status 0"
  else
    fail "installer, $title: silent uninstall ($quiet), status $status"
  fi
}

# check_equal TITLE GOT WANTED
check_equal() {
  if [ "$2" = "$3" ]; then
    pass "installer, $1"
  else
    fail "installer, $1: [${2:0:300}], wanted [${3:0:300}]"
  fi
}

# What an install leaves in FOLDER (Unix path): the shipped files of the
# prefix's architecture, the uninstaller and the log.
check_files() {
  local title=$1 place=$2 shipped
  shipped=$(shipped_package)
  local got wanted
  got=$(cd "$place" && find . -type f | LC_ALL=C sort)
  wanted=$( (cd "$shipped" && find . -type f; echo ./Uninstall.exe; echo ./install.log) | LC_ALL=C sort)
  check_equal "$title: the files installed" "$got" "$wanted"
  if diff -r -x Uninstall.exe -x install.log "$shipped" "$place" >/dev/null; then
    pass "installer, $title: every file as $(basename "$shipped").zip has it"
  else
    fail "installer, $title: files differ from $(basename "$shipped").zip's"
  fi
}

# check_by_name TITLE found|missing: a new command prompt, started in a
# folder of its own that holds no Tarnex, runs "Tarnex -fh" by name on a
# picture there. Found: the picture is flipped (status 0, its left pixel
# blue); missing: the name is not found (a status other than 0, the
# picture as it was).
by_name_runs=0
check_by_name() {
  local title=$1 want=$2 status=0 pixel
  by_name_runs=$((by_name_runs + 1))
  local elsewhere=$scratch/elsewhere-$by_name_runs
  mkdir -p "$elsewhere"
  convert -size 1x1 xc:red xc:blue +append "$elsewhere/flip.png"
  (cd "$elsewhere" && timeout 120 wine cmd /c "Tarnex -fh flip.png") >"$elsewhere/said.txt" 2>&1 ||
    status=$?
  pixel=$(convert "$elsewhere/flip.png" -format '%[pixel:p{0,0}]' info:)
  if [ "$want" = found ]; then
    check_equal "$title: Tarnex by name from a new command prompt elsewhere: status, left pixel" \
      "$status $pixel" "0 srgb(0,0,255)"
    # The name is found as Tarnex.com, the console companion that a prompt
    # waits for (PATHEXT puts .COM before .EXE), on PATH beside Tarnex.exe,
    # and %ERRORLEVEL% is Tarnex.exe's status. (A failing run's status is
    # the process tests' row: the shipped program's box would wait here.)
    local found
    # Only the name of the file that cmd's search of PATH found is written
    # (empty where it found none): its echo goes through the console's code
    # page, which may not hold the folder's name.
    found=$(cd "$elsewhere" && timeout 120 wine cmd /c \
      'for %i in (Tarnex.com) do @echo %~nx$PATH:i' 2>/dev/null | tr -d '\r') || true
    if [ "${found,,}" = tarnex.com ]; then
      pass "installer, $title: Tarnex.com found on PATH ($found)"
    else
      fail "installer, $title: Tarnex.com not found on PATH: [$found]"
    fi
    status=0
    (cd "$elsewhere" && timeout 120 wine cmd /c "Tarnex -fh flip.png & exit /b %ERRORLEVEL%") \
      >>"$elsewhere/said.txt" 2>&1 || status=$?
    check_equal "$title: %ERRORLEVEL% of Tarnex by name, a passing run" "$status" 0
  elif [ "$status" -ne 0 ] && [ "$pixel" = "srgb(255,0,0)" ]; then
    pass "installer, $title: the name Tarnex is not found (status $status, the picture as it was)"
  else
    fail "installer, $title: Tarnex still found by name: status $status, left pixel $pixel"
  fi
}

# check_path_back TITLE BEFORE_EXPORT: PATH and the whole key byte for byte.
check_environment_back() {
  local title=$1 before=$2 after=$scratch/environment-after.reg
  export_environment "$after"
  if cmp -s "$before" "$after"; then
    pass "installer, $title: the uninstall gives the Environment key back byte for byte"
  else
    fail "installer, $title: the Environment key after the uninstall differs: $(diff <(iconv -f UTF-16 -t UTF-8 "$before") <(iconv -f UTF-16 -t UTF-8 "$after") | head -c 400)"
  fi
}

check_removed() {
  local title=$1 place=$2 left=$3
  check_equal "$title: the Uninstall key is gone" "$(uninstall_values)" ""
  local got
  got=$( (cd "$place" 2>/dev/null && find . -mindepth 1 | LC_ALL=C sort) || echo "no folder")
  check_equal "$title: what the uninstall leaves in the folder" "$got" "$left"
}

# ------------------------------------------------------------ main
use_prefix main
folder="$profile\\Programme Prüfung 写真"
place="$unix_profile/Programme Prüfung 写真"
before_path='C:\Users\Łukasz\bin;C:\Café;%NOT_EXPANDED%;C:\用户\工具'
seed_path "$before_path"
before=$scratch/environment-before.reg
export_environment "$before"
broadcasts=$scratch/broadcasts.txt
rm -f "$broadcasts"
# Five broadcasts: four installs and the uninstall.
timeout 600 wine "$catcher" "$(winepath -w "$broadcasts")" 5 &
catcher_pid=$!
for ((i = 0; i < 100; i++)); do
  [ -s "$broadcasts" ] && break
  sleep 0.2
done
environment_broadcasts() { grep -cx Environment "$broadcasts" || true; }

install_silently main "$folder"
check_files main "$place"
check_equal "main: PATH after the install (UTF-16)" "$(exported_path)" "$before_path;$folder"
check_equal "main: a WM_SETTINGCHANGE \"Environment\" broadcast after the install" \
  "$(environment_broadcasts)" 1
size=$(uninstall_values | sed -n 's/^"EstimatedSize"=dword:\(.*\)$/\1/p')
size=$((16#${size:-0}))
real_size=$(du -sk --apparent-size "$place" | cut -f1)
wanted_values=$(LC_ALL=C sort <<EOF2
"DisplayIcon"="$folder\\Tarnex.exe"
"DisplayName"="Tarnex $setup_version"
"DisplayVersion"="$setup_version"
"EstimatedSize"=dword:$(printf '%08x' "$size")
"InstallLocation"="$folder"
"NoModify"=dword:00000001
"NoRepair"=dword:00000001
"Publisher"="Quillmarsh"
"QuietUninstallString"=""$folder\\Uninstall.exe" /S"
"UninstallString"=""$folder\\Uninstall.exe""
EOF2
)
check_equal "main: the Uninstall key's values" "$(uninstall_values | LC_ALL=C sort)" "$wanted_values"
if [ "$size" -gt $((real_size / 2)) ] && [ "$size" -le "$real_size" ]; then
  pass "installer, main: EstimatedSize $size KiB, of the $real_size KiB in the folder"
else
  fail "installer, main: EstimatedSize $size KiB, the folder holds $real_size KiB"
fi

check_by_name main found

install_silently "main, again" "$folder"
check_equal "main: PATH after the second install lists the folder once" \
  "$(exported_path)" "$before_path;$folder"
check_files "main, again" "$place"

# Over another version's install: an installer of the same files as 1.11,
# then this version again.
older=$scratch/Tarnex-1.11-setup.exe
make_setup 1.11.0.0 "$older"
install_silently "main, 1.11" "$folder" "$older"
check_equal "main: 1.11 in the Uninstall key" \
  "$(uninstall_values | grep '^"DisplayVersion"')" '"DisplayVersion"="1.11"'
install_silently "main, $setup_version over 1.11" "$folder"
check_equal "main: PATH after installs of two versions lists the folder once" \
  "$(exported_path)" "$before_path;$folder"
check_equal "main: $setup_version in the Uninstall key" \
  "$(uninstall_values | grep '^"DisplayVersion"')" "\"DisplayVersion\"=\"$setup_version\""
check_files "main, $setup_version over 1.11" "$place"

echo "my own notes" >"$place/my notes.txt"
uninstall_silently main
status=0
wait "$catcher_pid" || status=$?
check_equal "main: the broadcasts caught, and the catcher's status" \
  "$(environment_broadcasts) $status" "5 0"
check_environment_back main "$before"
check_removed main "$place" "./my notes.txt"
check_by_name "main, after the uninstall" missing
wineserver -k 2>/dev/null || true
rm -rf "$WINEPREFIX"

# ------------------------------------------------------------ 32-bit Windows
if [ "$runs_32bit" = no ]; then
  not_run "installer: a 32-bit prefix gets the 32-bit programs"
else
  use_prefix win32
  folder="$profile\\Tarnex 32"
  place="$unix_profile/Tarnex 32"
  install_silently win32 "$folder"
  check_files "win32, the 32-bit programs" "$place"
  check_by_name win32 found
  uninstall_silently win32
  check_removed win32 "$place" "no folder"
  check_by_name "win32, after the uninstall" missing
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
fi

# ------------------------------------------------------------ no PATH, then another folder
use_prefix nopath
wine reg delete 'HKCU\Environment' /v PATH /f >/dev/null 2>&1 || true
install_silently nopath ""
first="$profile\\AppData\\Local\\Programs\\Tarnex"
first_place="$unix_profile/AppData/Local/Programs/Tarnex"
check_equal "nopath: PATH is the folder alone" "$(path_value)" "REG_SZ|$first"
check_by_name nopath found
# Into another folder: the first copy is uninstalled first.
folder="$profile\\Other Tools\\Tarnex"
place="$unix_profile/Other Tools/Tarnex"
install_silently "nopath, into another folder" "$folder"
check_equal "nopath: PATH lists the new folder alone, the first one's taken off" \
  "$(path_value)" "REG_SZ|$folder"
check_equal "nopath: the first copy's folder is gone" \
  "$( [ -e "$first_place" ] && (cd "$first_place" && find . | LC_ALL=C sort) || echo gone)" gone
check_equal "nopath: the key names the new folder" \
  "$(uninstall_values | grep '^"InstallLocation"')" "\"InstallLocation\"=\"$folder\""
check_files "nopath, another folder" "$place"
log=$(iconv -f UTF-16 -t UTF-8 "$place/install.log" 2>/dev/null | tr -d '\r') || log=none
check_equal "nopath: the log says the first copy was uninstalled" \
  "$(grep "^Tarnex in .* was uninstalled first" <<<"$log")" \
  "Tarnex in $first was uninstalled first (its uninstaller's status: 0)."
check_by_name "nopath, another folder" found
uninstall_silently nopath
check_equal "nopath: after the uninstall PATH is an empty value" "$(path_value)" "REG_SZ|"
check_removed nopath "$place" "no folder"
check_by_name "nopath, after the uninstall" missing
wineserver -k 2>/dev/null || true
rm -rf "$WINEPREFIX"

# ------------------------------------------------------------ an empty PATH, one ending in ";"
# empty_case CASE SEED PATH_AFTER_INSTALL PATH_AFTER_UNINSTALL
empty_case() {
  use_prefix "$1"
  wine reg add 'HKCU\Environment' /v PATH /t REG_SZ /d "$2" /f >/dev/null
  folder="$profile\\Programme Prüfung 写真"
  install_silently "$1" "$folder"
  check_equal "$1: no empty element added to [$2] (UTF-16)" "$(exported_path)" "$3"
  check_by_name "$1" found
  uninstall_silently "$1"
  check_equal "$1: PATH after the uninstall (UTF-16)" "$(exported_path)" "$4"
  check_by_name "$1, after the uninstall" missing
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
empty_case empty "" "$profile\\Programme Prüfung 写真" ""
# The trailing ";" is not given back: the uninstall leaves no empty
# element where the folder stood.
empty_case semicolon 'C:\x;' "C:\\x;$profile\\Programme Prüfung 写真" 'C:\x'

# ------------------------------------------------------------ REG_EXPAND_SZ, default folder
use_prefix expand
wine reg add 'HKCU\Environment' /v PATH /t REG_EXPAND_SZ /d '%USERPROFILE%\bin;C:\tools' /f >/dev/null
export_environment "$before"
install_silently expand ""
folder="$profile\\AppData\\Local\\Programs\\Tarnex"
check_files "expand, default folder" "$unix_profile/AppData/Local/Programs/Tarnex"
check_equal "expand: PATH stays REG_EXPAND_SZ, the default folder added" "$(path_value)" \
  "REG_EXPAND_SZ|%USERPROFILE%\\bin;C:\\tools;$folder"
check_equal "expand: InstallLocation" \
  "$(uninstall_values | grep '^"InstallLocation"')" "\"InstallLocation\"=\"$folder\""
check_by_name expand found
uninstall_silently expand
check_environment_back expand "$before"
check_removed expand "$unix_profile/AppData/Local/Programs/Tarnex" "no folder"
check_by_name "expand, after the uninstall" missing
wineserver -k 2>/dev/null || true
rm -rf "$WINEPREFIX"

# ------------------------------------------------------------ 20,000 characters
use_prefix long
long_path=$(for ((i = 0; i < 1300; i++)); do printf 'C:\\dir%05d\\bin;' "$i"; done)
long_path=${long_path:0:19999}X
seed_path "$long_path"
export_environment "$before"
folder="$profile\\Programme Prüfung 写真"
install_silently long "$folder"
got=$(exported_path)
check_equal "long: PATH of ${#long_path} characters, the folder added" \
  "${#got} $(sha256sum <<<"$got")" \
  "$(( ${#long_path} + 1 + ${#folder} )) $(sha256sum <<<"$long_path;$folder")"
uninstall_silently long
check_environment_back long "$before"
wineserver -k 2>/dev/null || true
rm -rf "$WINEPREFIX"

# ------------------------------------------------------------ listed before
use_prefix listed
folder="$profile\\Programme Prüfung 写真"
seed_path "C:\\x;$folder;C:\\y"
install_silently listed "$folder"
check_equal "listed: the install leaves PATH as it was" "$(exported_path)" "C:\\x;$folder;C:\\y"
uninstall_silently listed
check_equal "listed: the uninstall takes the folder off all the same" "$(exported_path)" \
  'C:\x;C:\y'
wineserver -k 2>/dev/null || true
rm -rf "$WINEPREFIX"

# ------------------------------------------------------------ PATH that cannot be changed
use_prefix refused
wine reg add 'HKCU\Environment' /v PATH /t REG_DWORD /d 7 /f >/dev/null
folder="$profile\\Programme Prüfung 写真"
place="$unix_profile/Programme Prüfung 写真"
install_silently refused "$folder"
check_equal "refused: PATH stays as it was" "$(path_value)" "REG_DWORD|0x7"
log=$(iconv -f UTF-16 -t UTF-8 "$place/install.log" 2>/dev/null | tr -d '\r') || log=none
check_equal "refused: the install's log says so" "$(grep -c "^Couldn't add .* to your PATH (Kelvardin's status: 1)" <<<"$log")" 1
check_files refused "$place"
uninstall_silently refused
check_removed refused "$place" "no folder"
wineserver -k 2>/dev/null || true
rm -rf "$WINEPREFIX"

# ------------------------------------------------------------ the pages
use_prefix pages
wine "$setup" &
setup_pid=$!
# find_window TITLE_PATTERN: waits for the window, prints its id.
find_window() {
  local window=""
  for ((i = 0; i < 240; i++)); do
    window=$(xdotool search --name "$1" 2>/dev/null | head -n 1) || true
    [ -n "$window" ] && break
    sleep 0.5
  done
  echo "$window"
}
# (Its caption ends in a blank.)
window=$(find_window "^Tarnex $setup_version Setup")
if [ -z "$window" ]; then
  fail "installer pages: no window \"Tarnex $setup_version Setup\" appeared"
  kill "$setup_pid" 2>/dev/null || true
else
  sleep 1
  import -window root "$root/build-packages/installer-folder-page.png"
  # A cancel asks first; "No" goes back to the page.
  xdotool windowfocus --sync "$window" key Escape
  # (The question's caption is the name without the page's trailing blank.)
  box=$(find_window "^Tarnex $setup_version Setup\$")
  if [ -n "$box" ]; then
    pass "installer pages: a cancel asks first"
    sleep 1
    import -window root "$root/build-packages/installer-cancel-question.png"
    xdotool windowfocus --sync "$box" key n
    sleep 1
  else
    fail "installer pages: a cancel did not ask first"
  fi
  xdotool windowfocus --sync "$window" key Return  # Install
  for ((i = 0; i < 240; i++)); do
    [ -n "$(uninstall_values)" ] && [ -f "$unix_profile/AppData/Local/Programs/Tarnex/install.log" ] && break
    sleep 0.5
  done
  sleep 2
  import -window root "$root/build-packages/installer-finish-page.png"
  xdotool windowfocus --sync "$window" key Return  # Finish
  echo "screenshots: $root/build-packages/installer-folder-page.png, installer-cancel-question.png, installer-finish-page.png"
fi
status=0
timeout 120 tail --pid="$setup_pid" -f /dev/null || status=timeout
wait "$setup_pid" || status=$?
check_equal "pages: clicked through, status and PATH" "$status $(path_value)" \
  "0 REG_SZ|$profile\\AppData\\Local\\Programs\\Tarnex"
wineserver -k 2>/dev/null || true
rm -rf "$WINEPREFIX"

export WINEPREFIX=$main_prefix
