#!/usr/bin/env bash
# Prepares the level data directory "Quake 3/" in a cache outside the repository and
# records its absolute path in build/quake3-data-path; the run directory links it.
#
#   prepare-data.sh [path]   path (or $HALVENOR_Q3_DATA): the user's own game data, a
#                            directory holding baseq3 or its contents (unpacked or .pk3)
# Without it the free OpenArena data is fetched from Debian (apt-get download, nothing
# is installed) and its .pk3 archives are unpacked in load order. Cached and idempotent;
# concurrent runs wait for each other.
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
STAMP_VERSION=2

log() { echo "prepare-data: $*" >&2; }

# Unpacks every .pk3 below $1 into $2, ordered by file name as the game loads them, so
# that later archives override earlier ones.
unpack_archives() {
  local from="$1" to="$2"
  local pk3
  while IFS= read -r pk3; do
    unzip -o -qq "$pk3" -d "$to"
  done < <(find "$from" -iname '*.pk3' -printf '%f\t%p\n' | LC_ALL=C sort -f | cut -f2-)
}

has_default_map() { [ -f "$1/maps/q3dm7.bsp" ]; }

prepare_user_data() {
  local source
  source="$(cd "$user_data" && pwd)"
  [ -d "$source/baseq3" ] && source="$source/baseq3"
  local key
  key="$(printf '%s' "$source" | cksum | cut -d' ' -f1)"
  local home="$cache/user-$key"
  if [ -d "$source/maps" ] && has_default_map "$source"; then
    mkdir -p "$home"
    ln -sfn "$source" "$home/Quake 3"
  elif ! [ -f "$home/Quake 3/.prepared" ]; then
    log "unpacking the game data from $source"
    rm -rf "$home/staging"
    mkdir -p "$home/staging"
    unpack_archives "$source" "$home/staging"
    has_default_map "$home/staging" || { log "no maps/q3dm7.bsp in $source"; exit 1; }
    echo "$STAMP_VERSION" > "$home/staging/.prepared"
    rm -rf "$home/Quake 3"
    mv "$home/staging" "$home/Quake 3"
  fi
  echo "$home/Quake 3"
}

prepare_openarena() {
  local home="$cache/openarena"
  local target="$home/Quake 3"
  if [ "$(cat "$target/.prepared" 2>/dev/null)" = "$STAMP_VERSION" ]; then
    echo "$target"
    return
  fi
  mkdir -p "$home/debs"
  local apt_options=()
  # As root, apt would otherwise warn that its sandbox user cannot write the cache.
  [ "$(id -u)" -eq 0 ] && apt_options=(-o APT::Sandbox::User=root)
  local p
  for p in "${OA_PACKAGES[@]}"; do
    if ! compgen -G "$home/debs/${p}_*.deb" >/dev/null; then
      log "downloading $p"
      (cd "$home/debs" && apt-get download -qq "${apt_options[@]}" "$p" >/dev/null) || {
        apt-get update -qq >/dev/null 2>&1 || true
        (cd "$home/debs" && apt-get download -qq "${apt_options[@]}" "$p" >/dev/null)
      }
    fi
  done
  log "unpacking the OpenArena archives"
  rm -rf "$home/debs-extracted" "$home/staging"
  mkdir -p "$home/debs-extracted" "$home/staging"
  local deb
  for deb in "$home"/debs/*.deb; do
    dpkg-deb -x "$deb" "$home/debs-extracted"
  done
  # Only the base game's archives; the mission pack is a separate game directory.
  local base
  base="$(find "$home/debs-extracted" -type d -name baseoa | head -n 1)"
  [ -n "$base" ] || { log "no baseoa directory in the OpenArena packages"; exit 1; }
  unpack_archives "$base" "$home/staging"
  cp "$home/staging/maps/$OA_DEFAULT_MAP.bsp" "$home/staging/maps/q3dm7.bsp"
  echo "$STAMP_VERSION" > "$home/staging/.prepared"
  rm -rf "$target" "$home/debs-extracted"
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
