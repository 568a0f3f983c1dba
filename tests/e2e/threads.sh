#!/usr/bin/env bash
# Frames drawn by several threads against the same frames drawn by one: every view of the
# table below is rendered by halvenor-bench with --threads 1 and with more threads, and the
# pictures must be the same file byte for byte (the PNG writer is deterministic). The SSE2
# routines (HALVENOR_ROUTINES=narrow, where the processor would take the AVX2 ones) must draw
# that picture too.
#   threads.sh RUN_DIR WORK_DIR
# Views whose map the prepared data lacks are passed over; at least one must be drawn.
set -euo pipefail
fail() { echo "FAIL (threads): $*" >&2; exit 1; }
note() { echo "e2e (threads): $*"; }

run_dir="$(cd "$1" && pwd)"
work="$2"
rm -rf "$work"
mkdir -p "$work"

# map, view X,Y,Z,YAW,PITCH: walls and lightmaps, see-through cables, a teleporter and lava,
# glowing trims and water, a sky box with clouds.
views=(
  "q3dm7 420,-150,50,90,0"
  "oa_dm3 -900,560,40,10,5"
  "oa_dm4 784,-720,-200,-90,0"
  "oa_dm4 272,-450,-250,90,-30"
  "oa_spirit3 300,512,40,0,0"
  "oa_spirit3 1056,250,-150,90,-35"
  "oa_shouse 416,-600,200,-75,5"
)

render() {  # map view threads output
  (cd "$run_dir" && ${routines:+env HALVENOR_ROUTINES="$routines"} ./halvenor-bench --map "$1" --view "$2" --frames 3 --threads "$3" --screenshot "$4") \
    >"$4.log" 2>&1
}

render_or_fail() {
  render "$@" || { cat "$4.log" >&2; fail "halvenor-bench could not draw $1 at $2 with $3 threads"; }
}

drawn=0
for entry in "${views[@]}"; do
  read -r map view <<<"$entry"
  name="$map-${view//,/_}"
  if ! render "$map" "$view" 1 "$work/$name-1.png"; then
    grep -q "Could not find BSP file" "$work/$name-1.png.log" || { cat "$work/$name-1.png.log" >&2; fail "halvenor-bench could not draw $map at $view"; }
    note "$map is not in the prepared data: passed over"
    continue
  fi
  for threads in 3 8; do
    render_or_fail "$map" "$view" "$threads" "$work/$name-$threads.png"
    cmp -s "$work/$name-1.png" "$work/$name-$threads.png" ||
      fail "$map at $view: $threads threads draw another picture than one thread ($work/$name-$threads.png)"
  done
  routines=narrow render_or_fail "$map" "$view" 1 "$work/$name-narrow.png"
  cmp -s "$work/$name-1.png" "$work/$name-narrow.png" ||
    fail "$map at $view: the SSE2 routines draw another picture ($work/$name-narrow.png)"
  drawn=$((drawn + 1))
done
[ "$drawn" -gt 0 ] || fail "none of the maps is in the prepared data"
note "$drawn views drawn by 1, 3 and 8 threads and by the SSE2 routines alike"
