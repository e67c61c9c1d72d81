#!/usr/bin/env bash
# Makes the installer (release/tarnex.nsi, NSIS) of one staged 32-bit
# package folder:
#   bash scripts/make-setup.sh STAGE VERSION_NUMBERS OUTFILE
# e.g. build-win32/package/Tarnex-1.12-win32 1.12.0.0
# build-packages/Tarnex-1.12-setup.exe. Its lists of files to install and
# to remove are made from the folder itself, so the uninstaller removes
# exactly what the installer put there. Run by scripts/package-windows.sh
# (and by the installer tests, for an installer of another version).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
stage=$1 version_numbers=$2 setup=$3
version=$(cut -d. -f1,2 <<<"$version_numbers")
lists=$(mktemp -d)
trap 'rm -rf "$lists"' EXIT
while IFS= read -r folder; do
  relative=${folder#"$stage"}
  echo "SetOutPath \"\$INSTDIR${relative//\//\\}\"" >>"$lists/files.nsh"
  find "$folder" -mindepth 1 -maxdepth 1 -type f | LC_ALL=C sort | while IFS= read -r file; do
    echo "File \"$file\"" >>"$lists/files.nsh"
    relative_file=${file#"$stage"}
    echo "Delete \"\$INSTDIR${relative_file//\//\\}\"" >>"$lists/remove.nsh"
  done
done < <(find "$stage" -type d | LC_ALL=C sort)
# Folders deepest first, each only when empty.
find "$stage" -mindepth 1 -type d | LC_ALL=C sort -r | while IFS= read -r folder; do
  relative=${folder#"$stage"}
  echo "RMDir \"\$INSTDIR${relative//\//\\}\"" >>"$lists/remove.nsh"
done
size_kb=$(du -sk --apparent-size "$stage" | cut -f1)
rm -f "$setup"
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DVERSION_NUMBERS="$version_numbers" \
         -DFILES="$lists/files.nsh" -DREMOVE="$lists/remove.nsh" -DSIZE_KB="$size_kb" \
         -DICON="$root/build-win32/tarnex/resources/tarnex.ico" -DOUTFILE="$setup" \
         release/tarnex.nsi
