#!/usr/bin/env bash
# Prepares the level data directory "Quake 3/" in a cache outside the repository and
# records its absolute path in build/quake3-data-path; the run directory links it.
#
#   prepare-data.sh [path]   path (or $HALVENOR_Q3_DATA): the user's own game data, a
#                            directory holding baseq3 or its contents (loose or .pk3)
# Without it the free OpenArena data is fetched from Debian (apt-get download, nothing
# is installed); "Quake 3/" then holds links to its .pk3 archives, which the program reads
# in place, and the default map as one loose file. Cached and idempotent; concurrent runs
# wait for each other.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
user_data="${1:-${HALVENOR_Q3_DATA:-}}"

if [ -n "${HALVENOR_CACHE:-}" ]; then
  cache="$HALVENOR_CACHE"
elif [ -n "${XDG_CACHE_HOME:-}" ]; then
  cache="$XDG_CACHE_HOME/halvenor"
elif mkdir -p /var/cache/halvenor 2>/dev/null && [ -w /var/cache/halvenor ]; then
  cache=/var/cache/halvenor
else
  cache="$HOME/.cache/halvenor"
fi
mkdir -p "$cache"

OA_PACKAGES=(openarena-data openarena-081-maps openarena-081-textures openarena-085-data openarena-088-data)
# The default map must have the start position (420, -150, 50) inside a cluster.
OA_DEFAULT_MAP=oa_dm7
STAMP_VERSION=3

log() { echo "prepare-data: $*" >&2; }

# The .pk3 files directly in $1, in the order the game reads them (by name, letter case aside).
archives_in() {
  find "$1" -maxdepth 1 -iname '*.pk3' -printf '%f\t%p\n' | LC_ALL=C sort -f | cut -f2-
}

# True when $1 holds maps/q3dm7.bsp, loose or in one of its archives.
has_default_map() {
  [ -f "$1/maps/q3dm7.bsp" ] && return 0
  local pk3
  while IFS= read -r pk3; do
    unzip -Z1 "$pk3" 2>/dev/null | grep -qix 'maps/q3dm7.bsp' && return 0
  done < <(archives_in "$1")
  return 1
}

prepare_user_data() {
  local source
  source="$(cd "$user_data" && pwd)"
  [ -d "$source/baseq3" ] && source="$source/baseq3"
  has_default_map "$source" || { log "no maps/q3dm7.bsp in $source"; exit 1; }
  local key
  key="$(printf '%s' "$source" | cksum | cut -d' ' -f1)"
  local home="$cache/user-$key"
  mkdir -p "$home"
  ln -sfn "$source" "$home/Quake 3"
  echo "$home/Quake 3"
}

download_packages() {
  local debs="$1"
  mkdir -p "$debs"
  local apt_options=()
  # As root, apt would otherwise warn that its sandbox user cannot write the cache.
  [ "$(id -u)" -eq 0 ] && apt_options=(-o APT::Sandbox::User=root)
  local p
  for p in "${OA_PACKAGES[@]}"; do
    compgen -G "$debs/${p}_*.deb" >/dev/null && continue
    # Packages an earlier layout of the cache fetched are linked instead of fetched again.
    local earlier
    earlier="$(compgen -G "$cache/openarena/debs/${p}_*.deb" | head -n 1 || true)"
    if [ -n "$earlier" ]; then
      ln -f "$earlier" "$debs/" 2>/dev/null || cp "$earlier" "$debs/"
      continue
    fi
    log "downloading $p"
    (cd "$debs" && apt-get download -qq "${apt_options[@]}" "$p" >/dev/null) || {
      apt-get update -qq >/dev/null 2>&1 || true
      (cd "$debs" && apt-get download -qq "${apt_options[@]}" "$p" >/dev/null)
    }
  done
}

prepare_openarena() {
  local home="$cache/openarena-pk3"
  local target="$home/Quake 3"
  if [ "$(cat "$target/.prepared" 2>/dev/null)" = "$STAMP_VERSION" ]; then
    echo "$target"
    return
  fi
  download_packages "$home/debs"
  log "extracting the OpenArena archives"
  rm -rf "$home/extracted" "$home/baseoa" "$home/staging"
  mkdir -p "$home/extracted" "$home/staging/maps"
  local deb
  for deb in "$home"/debs/*.deb; do
    dpkg-deb -x "$deb" "$home/extracted"
  done
  # Only the base game's archives; the mission pack is a separate game directory.
  local base
  base="$(find "$home/extracted" -type d -name baseoa | head -n 1)"
  [ -n "$base" ] || { log "no baseoa directory in the OpenArena packages"; exit 1; }
  mv "$base" "$home/baseoa"
  rm -rf "$home/extracted"
  local pk3 holder=""
  while IFS= read -r pk3; do
    ln -s "../baseoa/$(basename "$pk3")" "$home/staging/$(basename "$pk3")"
    unzip -Z1 "$pk3" | grep -qx "maps/$OA_DEFAULT_MAP.bsp" && holder="$pk3"
  done < <(archives_in "$home/baseoa")
  [ -n "$holder" ] || { log "no maps/$OA_DEFAULT_MAP.bsp in the OpenArena archives"; exit 1; }
  # The program loads q3dm7.bsp: the chosen map under that name, taken from the last archive
  # that holds it (the one that wins).
  unzip -p "$holder" "maps/$OA_DEFAULT_MAP.bsp" > "$home/staging/maps/q3dm7.bsp"
  echo "$STAMP_VERSION" > "$home/staging/.prepared"
  rm -rf "$target" "$home/debs"
  mv "$home/staging" "$target"
  echo "$target"
}

exec 9> "$cache/.lock"
flock 9
if [ -n "$user_data" ]; then
  data="$(prepare_user_data)"
else
  data="$(prepare_openarena)"
fi

mkdir -p "$root/build"
printf '%s\n' "$data" > "$root/build/quake3-data-path.tmp"
mv "$root/build/quake3-data-path.tmp" "$root/build/quake3-data-path"
echo "$data"
