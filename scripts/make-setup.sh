#!/usr/bin/env bash
# Makes the installer (release/tarnex.nsi, NSIS) of the staged 32-bit and
# 64-bit package folders, which hold the same names:
#   bash scripts/make-setup.sh STAGE32 STAGE64 VERSION_NUMBERS OUTFILE
# e.g. build-win32/package/Tarnex-1.12-win32
# build-win64-release/package/Tarnex-1.12-win64 1.12.0.0
# build-packages/Tarnex-1.12-setup.exe. The installer puts the 64-bit files
# in place on 64-bit Windows, the 32-bit ones elsewhere. Its lists of files
# to install and to remove are made from the folders themselves, so the
# uninstaller removes exactly what the installer put there. Run by
# scripts/package-windows.sh (and by the installer tests, for an installer
# of another version). SETUP_TARGET=amd64-unicode makes a 64-bit installer
# of the same script instead of the shipped 32-bit one (the installer tests
# on a machine that runs no 32-bit programs).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
stage32=$1 stage64=$2 version_numbers=$3 setup=$4
version=$(cut -d. -f1,2 <<<"$version_numbers")
lists=$(mktemp -d)
trap 'rm -rf "$lists"' EXIT

# The names in a stage, relative to it: one a line, sorted.
names() { (cd "$1" && find . -mindepth 1 "${@:2}" | LC_ALL=C sort); }
if [ "$(names "$stage32")" != "$(names "$stage64")" ]; then
  echo "The 32-bit and 64-bit packages hold different names" >&2
  exit 1
fi

# install_list STAGE LIST: SetOutPath and File lines for every folder and
# file of the stage.
install_list() {
  local stage=$1 list=$2 folder relative file
  while IFS= read -r folder; do
    relative=${folder#"$stage"}
    echo "SetOutPath \"\$INSTDIR${relative//\//\\}\"" >>"$list"
    find "$folder" -mindepth 1 -maxdepth 1 -type f | LC_ALL=C sort | while IFS= read -r file; do
      echo "File \"$file\"" >>"$list"
    done
  done < <(find "$stage" -type d | LC_ALL=C sort)
}
install_list "$stage32" "$lists/files32.nsh"
install_list "$stage64" "$lists/files64.nsh"
# The files, then the folders deepest first, each only when empty.
names "$stage32" -type f | while IFS= read -r file; do
  file=${file#.}
  echo "Delete \"\$INSTDIR${file//\//\\}\"" >>"$lists/remove.nsh"
done
names "$stage32" -type d | LC_ALL=C sort -r | while IFS= read -r folder; do
  folder=${folder#.}
  echo "RMDir \"\$INSTDIR${folder//\//\\}\"" >>"$lists/remove.nsh"
done
size32_kb=$(du -sk --apparent-size "$stage32" | cut -f1)
size64_kb=$(du -sk --apparent-size "$stage64" | cut -f1)
rm -f "$setup"
target=()
[ -n "${SETUP_TARGET:-}" ] && target=(-DTARGET="$SETUP_TARGET")
makensis -V2 -INPUTCHARSET UTF8 "${target[@]}" -DVERSION="$version" -DVERSION_NUMBERS="$version_numbers" \
         -DFILES32="$lists/files32.nsh" -DFILES64="$lists/files64.nsh" \
         -DREMOVE="$lists/remove.nsh" -DSIZE32_KB="$size32_kb" -DSIZE64_KB="$size64_kb" \
         -DICON="$root/build-win32/tarnex/resources/tarnex.ico" -DOUTFILE="$setup" \
         release/tarnex.nsi
