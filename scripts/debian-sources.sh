# Sourced by scripts/build-freeimage-win.sh: fetches Debian source packages
# through a private apt state in a folder of the build, so that the system's
# apt configuration (/etc/apt, /var/lib/apt, /var/cache/apt) is never changed.
# The deb-src entries are derived from the machine's own deb entries.

# deb_src_entries: prints one-line deb-src entries for every enabled deb
# entry of /etc/apt/sources.list and /etc/apt/sources.list.d (*.list, and
# *.sources in deb822 form).
deb_src_entries() {
  local file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    sed -nE 's/^[[:space:]]*deb([[:space:]]+)/deb-src\1/p' "$file"
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    # Stanzas end at an empty line; a field may continue on indented lines,
    # which only an inline key does (left out: Signed-By is then a path or
    # absent).
    awk '
      function flush() {
        if (types ~ /(^|[[:space:]])deb([[:space:]]|$)/ && enabled != "no" && uris != "") {
          n = split(uris, u, /[[:space:]]+/)
          options = signed != "" ? "[signed-by=" signed "] " : ""
          m = split(suites, s, /[[:space:]]+/)
          for (i = 1; i <= n; i++) for (j = 1; j <= m; j++)
            print "deb-src " options u[i] " " s[j] " " components
        }
        types = uris = suites = components = signed = ""; enabled = "yes"
      }
      BEGIN { enabled = "yes" }
      /^#/ { next }
      /^[[:space:]]*$/ { flush(); next }
      /^[[:space:]]/ { next }
      {
        field = tolower($1); sub(/:$/, "", field)
        value = $0; sub(/^[^:]*:[[:space:]]*/, "", value); sub(/[[:space:]]+$/, "", value)
        if (field == "types") types = value
        else if (field == "uris") uris = value
        else if (field == "suites") suites = value
        else if (field == "components") components = value
        else if (field == "signed-by" && value ~ /^\//) signed = value
        else if (field == "enabled") enabled = tolower(value)
      }
      END { flush() }
    ' "$file"
  done
}

# private_apt ARGS...: runs an apt command on the private state in $APT_STATE.
private_apt() {
  local command=$1
  shift
  "$command" -o Dir::Etc::sourcelist="$APT_STATE/sources.list" \
             -o Dir::Etc::sourceparts="$APT_STATE/sources.list.d" \
             -o Dir::State="$APT_STATE/state" \
             -o Dir::Cache="$APT_STATE/cache" \
             -o Debug::NoLocking=true "$@"
}

# prepare_private_apt FOLDER: sets up the private state in FOLDER and reads
# the source indexes, once: their presence is what later runs reuse, offline.
# Remove FOLDER to read them again.
prepare_private_apt() {
  APT_STATE=$1
  if [ -f "$APT_STATE/ready" ]; then return 0; fi
  rm -rf "$APT_STATE"
  mkdir -p "$APT_STATE/sources.list.d" "$APT_STATE/state/lists/partial" \
           "$APT_STATE/cache/archives/partial"
  deb_src_entries | sort -u >"$APT_STATE/sources.list"
  if [ ! -s "$APT_STATE/sources.list" ]; then
    echo "No deb entries in /etc/apt to derive deb-src entries from" >&2
    return 1
  fi
  # A repository without source indexes only warns; what counts is that the
  # packages are found afterwards.
  private_apt apt-get -q update || true
  touch "$APT_STATE/ready"
}

# source_versions PACKAGE: the versions of a source package that the indexes
# list, newest first.
source_versions() {
  private_apt apt-cache showsrc --only-source "$1" 2>/dev/null |
    sed -n 's/^Version: //p' | sort -u | sort_versions_descending
}

sort_versions_descending() {
  local versions=() version sorted=() placed i
  while read -r version; do versions+=("$version"); done
  for version in "${versions[@]}"; do
    placed=0
    for i in "${!sorted[@]}"; do
      if dpkg --compare-versions "$version" gt "${sorted[$i]}"; then
        sorted=("${sorted[@]:0:$i}" "$version" "${sorted[@]:$i}")
        placed=1
        break
      fi
    done
    [ "$placed" -eq 1 ] || sorted+=("$version")
  done
  [ "${#sorted[@]}" -eq 0 ] || printf '%s\n' "${sorted[@]}"
}

# fetch_source PACKAGE VERSION FOLDER: downloads one version of a source
# package into FOLDER (checked against the signed indexes) and unpacks it
# with its Debian patches applied into FOLDER/tree.
fetch_source() {
  local package=$1 version=$2 folder=$3
  rm -rf "$folder"
  mkdir -p "$folder"
  (cd "$folder" && private_apt apt-get -q source --download-only "$package=$version") || return 1
  local dsc
  dsc=$(ls "$folder"/*.dsc)
  dpkg-source --no-check -x "$dsc" "$folder/tree" >/dev/null
}

# take_source PACKAGE FOLDER: picks the newest version of a source package
# whose files the archive still has, falling back to older ones, and unpacks
# it into FOLDER/PACKAGE/tree, unless that version is there already. Prints
# the version taken.
take_source() {
  local package=$1 src=$2 version
  local versions
  versions=$(source_versions "$package")
  if [ -z "$versions" ]; then
    echo "No source package $package in the indexes" >&2
    return 1
  fi
  # Already unpacked: no download.
  for version in $versions; do
    if [ -f "$src/$package/version" ] && [ "$(cat "$src/$package/version")" = "$version" ]; then
      echo "$version"
      return 0
    fi
  done
  for version in $versions; do
    if fetch_source "$package" "$version" "$src/$package" >"$src/$package.log" 2>&1; then
      echo "$version" >"$src/$package/version"
      echo "$version"
      return 0
    fi
    echo "$package $version cannot be fetched, trying an older version" >&2
  done
  echo "No version of $package could be fetched (see $src/$package.log)" >&2
  return 1
}
