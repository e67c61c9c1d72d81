# Sourced by the scripts: installs the Debian packages that are missing.
# Runs "apt-get update" once, and only when something has to be installed.

package_installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

ensure_packages() {
  local missing=()
  local package
  for package in "$@"; do
    package_installed "$package" || missing+=("$package")
  done
  if [ "${#missing[@]}" -eq 0 ]; then
    return 0
  fi
  echo "Installing: ${missing[*]}"
  apt_as_root update
  apt_as_root install -y --no-install-recommends "${missing[@]}"
}

# apt-get with the given arguments, as root (through sudo for another user),
# waiting for another apt's lock.
apt_as_root() {
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
  fi
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=900 "$@"
}

# Packages that must be the archive's current version, not only installed:
# a machine whose image holds an older one is brought up to date. libpng
# 1.6.39-2+deb12u4 leaves a palette PNG's gAMA unapplied where the current
# one applies it, as the libpng built into Tarnex.exe does, and the picture
# suites' tests compare the two.
ensure_current() {
  local stale=()
  local package installed candidate
  for package in "$@"; do
    # The machine's own architecture's package: a package installed for two
    # (libpng16-16 for amd64 and, with Wine, i386) would give both versions
    # in one word, which never equals the candidate.
    installed=$(dpkg-query -W -f='${Version}' "$package:$(dpkg --print-architecture)" \
      2>/dev/null || true)
    candidate=$(apt-cache policy "$package" 2>/dev/null | awk '/Candidate:/ {print $2}')
    if [ -n "$installed" ] && [ -n "$candidate" ] && [ "$installed" != "$candidate" ]; then
      stale+=("$package")
    fi
  done
  if [ "${#stale[@]}" -eq 0 ]; then
    return 0
  fi
  echo "Bringing up to date: ${stale[*]}"
  apt_as_root install -y --no-install-recommends "${stale[@]}"
}
CURRENT_PACKAGES=(libpng16-16)

# What building and testing the project needs on Debian. ImageMagick and
# exiftool read Tarnex's results in the tests; cjpeg and jpegtran
# (libjpeg-turbo-progs) make and check the -lossless tests' JPEGs; exFAT's
# tools and FUSE driver make the file system without permissions that a
# save test (run as root) mounts; GNU time (time) measures the programs'
# peak size and CPU time in the tests; groff (groff-base) reads the man page
# that the install test installs.
BUILD_PACKAGES=(cmake ninja-build g++ libfreeimage-dev libturbojpeg0-dev zlib1g-dev libgtest-dev
  libgmock-dev imagemagick libimage-exiftool-perl libjpeg-turbo-progs exfatprogs exfat-fuse time
  groff-base)

# What the Windows build of FreeImage needs (scripts/build-freeimage-win.sh).
# nasm: libjpeg-turbo's SIMD code.
FREEIMAGE_WIN_PACKAGES=(cmake ninja-build dpkg-dev mingw-w64 g++-mingw-w64-i686-posix
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev nasm)

# What the release files need beyond the Windows build
# (scripts/package-windows.sh): NSIS for the installer; googletest and python3
# as the project's Windows build does.
RELEASE_PACKAGES=(nsis googletest python3)

# 32-bit Wine needs Debian's i386 architecture.
ensure_i386() {
  if dpkg --print-foreign-architectures | grep -qx i386; then
    return 0
  fi
  echo "Adding the i386 architecture for 32-bit Wine"
  if [ "$(id -u)" -ne 0 ]; then sudo dpkg --add-architecture i386; else dpkg --add-architecture i386; fi
}

# What building the project for Windows and running it under Wine needs
# (after ensure_i386).
WINDOWS_PACKAGES=(cmake ninja-build python3 googletest mingw-w64
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine wine32:i386 wine64)

# What fetching the picture suites from Debian's source packages needs
# (scripts/fetch-suites.sh): dpkg-source.
SUITES_PACKAGES=(dpkg-dev)
